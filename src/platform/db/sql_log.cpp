/*
 * Formats executed statements and plain messages as log entries and hands them to a LogWriter. A
 * statement goes through Trace, which asks FormatTrace whether the level wants it and in which
 * form, then Emit adds the time prefix and the line end. Plain messages take the shorter way
 * through Plain to the same Emit. The writers at the top only pass entries on to batch writers, so
 * an entry may still be held in memory until Flush or the next batch.
 */
#include "platform/db/sql_log.hpp"

#include <unistd.h>

#include <charconv>
#include <cstring>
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
    // The lambda owns a share of the rotating writer, which keeps it alive as long as batches_ may
    // call it. The result of the write is dropped, so a failed write never reaches the statement
    // being logged.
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

// "[1.234ms]", as printf's %.3f writes it.
std::string Millis(std::chrono::nanoseconds elapsed) {
    char buf[48] = "[";
    // The digits start after the bracket and stop 4 bytes before the end, leaving room for the 3
    // bytes of the unit and bracket. 1234000 ns becomes 1.234, and the text [1.234ms].
    auto [end, ec] =
        std::to_chars(buf + 1, buf + sizeof buf - 4, static_cast<double>(elapsed.count()) / 1e6,
                      std::chars_format::fixed, 3);
    if (ec != std::errc()) return "[?ms]";
    std::memcpy(end, "ms]", 3);
    // to_chars writes no terminating zero, so the string is cut by pointers.
    return std::string(buf, end + 3);
}

// An unknown count shows as [rows:-], distinct from a known zero, [rows:0].
std::string RowsText(std::optional<int64_t> rows) {
    return "[rows:" + (rows ? std::to_string(*rows) : std::string("-")) + "]";
}

// The colours of a statement entry's parts; nullptr: the part is written as it is.
struct Palette {
    // FormatTrace fills these by position, so a new order here would swap colours without a
    // compile error.
    const char* caller;
    const char* notice;
    const char* millis;
    const char* rows;
    const char* text;
};

// "<caller>[ <notice>]\n<millis> <rows> <text>", built in one buffer, each part in its colour
// when the log is coloured.
std::string Compose(bool colour, const Palette& p, std::string_view caller,
                    std::optional<std::string_view> notice, std::string_view millis,
                    std::string_view rows, std::string_view text) {
    std::string out;
    // The 64 spare bytes cover the 4 separators and, when coloured, five parts with at most 7
    // bytes of colour and 4 of reset: 59 in all.
    out.reserve(caller.size() + notice.value_or("").size() + millis.size() + rows.size() +
                text.size() + 64);
    auto put = [&](const char* c, std::string_view part) {
        const bool painted = colour && c != nullptr;
        if (painted) out += c;
        out += part;
        if (painted) out += kReset;
    };
    put(p.caller, caller);
    if (notice) {
        out += ' ';
        put(p.notice, *notice);
    }
    out += '\n';
    put(p.millis, millis);
    out += ' ';
    put(p.rows, rows);
    out += ' ';
    put(p.text, text);
    return out;
}

}  // namespace

std::shared_ptr<LogWriter> StdoutLogWriter() {
    return std::make_shared<Stdout>();
}

std::shared_ptr<LogWriter> RotatingLogWriter(std::shared_ptr<zv::log::RotatingWriter> writer) {
    return std::make_shared<Rotating>(std::move(writer));
}

// The match is exact, so "WARN" falls through to Info, the level that logs the most.
LogLevel ParseLogLevel(std::string_view text) {
    if (text == "silent") return LogLevel::Silent;
    if (text == "error") return LogLevel::Error;
    if (text == "warn") return LogLevel::Warn;
    return LogLevel::Info;
}

// A null writer is allowed: each path that writes or flushes checks for it first.
SqlLogger::SqlLogger(SqlLogOptions options, std::shared_ptr<LogWriter> writer)
    : options_(options), writer_(std::move(writer)) {}

std::string SqlLogger::Prefix() {
    // The local time's text changes once a second: it is made once per second and thread.
    thread_local std::time_t shown = -1;
    thread_local char text[32] = "";
    // The first call on a thread finds shown at -1 and so fills the text; later calls within the
    // same second reuse it.
    const std::time_t now = std::time(nullptr);
    if (now != shown) {
        std::tm tm{};
        localtime_r(&now, &tm);
        std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
        shown = now;
    }
    std::string out;
    // 2 bytes of line break, 19 of time and 1 space make 22.
    out.reserve(24);
    out += "\r\n";
    out += text;
    out += ' ';
    return out;
}

// The entry is joined before the single Write, so concurrent entries cannot mix their prefix,
// message and line end.
void SqlLogger::Emit(const std::string& message) const {
    if (!writer_) return;
    std::string entry = Prefix();
    entry.reserve(entry.size() + message.size() + 1);
    entry += message;
    entry += '\n';
    writer_->Write(entry);
}

// The first matching case wins: failure, then slowness, then the ordinary entry. A statement that
// failed after 5 s is logged as failed, not as slow. With the default 200 ms threshold, a
// successful one of 250 ms is marked slow at Warn and Info, but gives nothing at Error.
std::optional<std::string> SqlLogger::FormatTrace(std::string_view caller,
                                                  std::chrono::nanoseconds elapsed,
                                                  std::optional<int64_t> rows, std::string_view sql,
                                                  const Args& args,
                                                  const std::string* error) const {
    const LogLevel level = options_.level;
    const bool colour = options_.colorful;
    if (error != nullptr && level >= LogLevel::Error) {
        // The server's message quotes the values it refused.
        return Compose(colour, {kRedBold, kMagentaBold, kYellow, kBlueBold, nullptr}, caller,
                       zv::log::Escaped(*error), Millis(elapsed), RowsText(rows),
                       InlineValues(sql, args));
    }
    // The durations compare at nanosecond precision, so 200.5 ms exceeds 200 ms. A zero threshold
    // does not switch this off: it marks any statement with a measurable time as slow.
    if (elapsed > options_.slowThreshold && level >= LogLevel::Warn) {
        // The parts are temporaries passed as views; they live until Compose has copied them into
        // its own string.
        return Compose(colour, {kGreen, kYellow, kRedBold, kYellow, kMagenta}, caller,
                       "SLOW SQL >= " + std::to_string(options_.slowThreshold.count()) + "ms",
                       Millis(elapsed), RowsText(rows), InlineValues(sql, args));
    }
    // Info is the highest level, so equality is enough.
    if (level == LogLevel::Info) {
        return Compose(colour, {kGreen, nullptr, kYellow, kBlueBold, nullptr}, caller, std::nullopt,
                       Millis(elapsed), RowsText(rows), InlineValues(sql, args));
    }
    return std::nullopt;
}

void SqlLogger::Trace(const zv::SourceLocation& loc, std::chrono::nanoseconds elapsed,
                      std::optional<int64_t> rows, std::string_view sql, const Args& args,
                      const std::string* error) const {
    // Leaves before the caller text is built. The values are inlined later still, only in a
    // FormatTrace branch that returns an entry.
    if (!writer_ || options_.level == LogLevel::Silent) return;
    auto message = FormatTrace(zv::log::Logger::Caller(loc), elapsed, rows, sql, args, error);
    if (message) Emit(*message);
}

void SqlLogger::Plain(LogLevel at, std::string_view tag, std::string_view msg,
                      const zv::SourceLocation& loc) const {
    // Levels grow with detail: a logger at Warn (3) drops an Info message (4) and keeps an Error
    // one (2).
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
    // Only the caller and the tag are coloured; the message follows the reset in the terminal's
    // own colour.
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
