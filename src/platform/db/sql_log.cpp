#include "platform/db/sql_log.hpp"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/log/batch_writer.hpp"
#include "platform/log/escape.hpp"
#include "platform/log/logger.hpp"
#include "platform/log/rotating_writer.hpp"

namespace zv::db {
namespace {

constexpr const char* kReset = "\033[0m";
constexpr const char* kRed = "\033[31m";
constexpr const char* kGreen = "\033[32m";
constexpr const char* kYellow = "\033[33m";
constexpr const char* kMagenta = "\033[35m";
constexpr const char* kBlueBold = "\033[34;1m";
constexpr const char* kMagentaBold = "\033[35;1m";
constexpr const char* kRedBold = "\033[31;1m";

// Entries leave in batches, off the request path (zv::log::BatchWriter).
class Stdout final : public LogWriter {
  public:
    void Write(std::string_view entry) override { zv::log::StandardOutput().Append(entry); }
    void Flush() override { zv::log::StandardOutput().Flush(); }
};

class Rotating final : public LogWriter {
  public:
    explicit Rotating(std::shared_ptr<zv::log::RotatingWriter> w)
        : batches_([w = std::move(w)](std::string_view batch) { (void)w->Write(batch); }) {}
    void Write(std::string_view entry) override { batches_.Append(entry); }
    void Flush() override { batches_.Flush(); }

  private:
    zv::log::BatchWriter batches_;
};

std::string Colour(const char* colour, std::string_view text) {
    std::string out(colour);
    out += text;
    out += kReset;
    return out;
}

std::string Millis(std::chrono::nanoseconds elapsed) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "[%.3fms]", static_cast<double>(elapsed.count()) / 1e6);
    return buf;
}

std::string RowsText(std::optional<int64_t> rows) {
    return "[rows:" + (rows ? std::to_string(*rows) : std::string("-")) + "]";
}

}  // namespace

std::shared_ptr<LogWriter> StdoutLogWriter() {
    return std::make_shared<Stdout>();
}

std::shared_ptr<LogWriter> RotatingLogWriter(std::shared_ptr<zv::log::RotatingWriter> writer) {
    return std::make_shared<Rotating>(std::move(writer));
}

LogLevel ParseLogLevel(std::string_view text) {
    if (text == "silent") return LogLevel::Silent;
    if (text == "error") return LogLevel::Error;
    if (text == "warn") return LogLevel::Warn;
    return LogLevel::Info;
}

SqlLogger::SqlLogger(SqlLogOptions options, std::shared_ptr<LogWriter> writer)
    : options_(options), writer_(std::move(writer)) {}

std::string SqlLogger::Prefix() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return std::string("\r\n") + buf + " ";
}

void SqlLogger::Emit(const std::string& message) const {
    if (!writer_) return;
    writer_->Write(Prefix() + message + "\n");
}

std::optional<std::string> SqlLogger::FormatTrace(std::string_view caller,
                                                  std::chrono::nanoseconds elapsed,
                                                  std::optional<int64_t> rows, std::string_view sql,
                                                  const Args& args,
                                                  const std::string* error) const {
    const LogLevel level = options_.level;
    const bool colour = options_.colorful;
    if (error != nullptr && level >= LogLevel::Error) {
        std::string text = InlineValues(sql, args);
        // The server's message quotes the values it refused.
        const std::string failure = zv::log::Escaped(*error);
        if (!colour) {
            return std::string(caller) + " " + failure + "\n" + Millis(elapsed) + " " +
                   RowsText(rows) + " " + text;
        }
        return Colour(kRedBold, caller) + " " + Colour(kMagentaBold, failure) + "\n" +
               Colour(kYellow, Millis(elapsed)) + " " + Colour(kBlueBold, RowsText(rows)) + " " +
               text;
    }
    if (elapsed > options_.slowThreshold && level >= LogLevel::Warn) {
        std::string text = InlineValues(sql, args);
        std::string notice = "SLOW SQL >= " + std::to_string(options_.slowThreshold.count()) + "ms";
        if (!colour) {
            return std::string(caller) + " " + notice + "\n" + Millis(elapsed) + " " +
                   RowsText(rows) + " " + text;
        }
        return Colour(kGreen, caller) + " " + Colour(kYellow, notice) + "\n" +
               Colour(kRedBold, Millis(elapsed)) + " " + Colour(kYellow, RowsText(rows)) + " " +
               Colour(kMagenta, text);
    }
    if (level == LogLevel::Info) {
        std::string text = InlineValues(sql, args);
        if (!colour) {
            return std::string(caller) + "\n" + Millis(elapsed) + " " + RowsText(rows) + " " + text;
        }
        return Colour(kGreen, caller) + "\n" + Colour(kYellow, Millis(elapsed)) + " " +
               Colour(kBlueBold, RowsText(rows)) + " " + text;
    }
    return std::nullopt;
}

void SqlLogger::Trace(const zv::SourceLocation& loc, std::chrono::nanoseconds elapsed,
                      std::optional<int64_t> rows, std::string_view sql, const Args& args,
                      const std::string* error) const {
    if (!writer_ || options_.level == LogLevel::Silent) return;
    auto message = FormatTrace(zv::log::Logger::Caller(loc), elapsed, rows, sql, args, error);
    if (message) Emit(*message);
}

void SqlLogger::Plain(LogLevel at, std::string_view tag, std::string_view msg,
                      const zv::SourceLocation& loc) const {
    if (!writer_ || options_.level < at) return;
    std::string caller = zv::log::Logger::Caller(loc);
    std::string label = "[" + std::string(tag) + "] ";
    if (!options_.colorful) {
        Emit(caller + "\n" + label + std::string(msg));
        return;
    }
    const char* callerColour = at == LogLevel::Info   ? kGreen
                               : at == LogLevel::Warn ? kBlueBold
                                                      : kMagenta;
    const char* tagColour = at == LogLevel::Info ? kGreen : at == LogLevel::Warn ? kMagenta : kRed;
    Emit(Colour(callerColour, caller) + "\n" + Colour(tagColour, label) + std::string(msg));
}

void SqlLogger::Info(std::string_view msg, zv::SourceLocation loc) const {
    Plain(LogLevel::Info, "info", msg, loc);
}
void SqlLogger::Warn(std::string_view msg, zv::SourceLocation loc) const {
    Plain(LogLevel::Warn, "warn", msg, loc);
}
void SqlLogger::Error(std::string_view msg, zv::SourceLocation loc) const {
    Plain(LogLevel::Error, "error", msg, loc);
}

}  // namespace zv::db
