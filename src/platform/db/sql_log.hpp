#pragma once
// The statement log: every statement (info), slow ones (warn) or failed ones (error), each as one
// entry "\r\n" + "YYYY/MM/DD HH:MM:SS " + message, plain for a file or coloured for a terminal.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include "platform/core/source_location.hpp"

#include "platform/db/value.hpp"

namespace zv::log {
class RotatingWriter;
}

namespace zv::db {

// Where entries go; each Write carries one whole entry.
class LogWriter {
  public:
    virtual ~LogWriter() = default;
    virtual void Write(std::string_view entry) = 0;
    // Entries go out in batches; this writes what is held now.
    virtual void Flush() = 0;
};

std::shared_ptr<LogWriter> StdoutLogWriter();
std::shared_ptr<LogWriter> RotatingLogWriter(std::shared_ptr<zv::log::RotatingWriter> writer);

enum class LogLevel { Silent = 1, Error, Warn, Info };

// "silent", "error", "warn", "info"; any other text is info.
LogLevel ParseLogLevel(std::string_view text);

struct SqlLogOptions {
    LogLevel level = LogLevel::Info;
    std::chrono::milliseconds slowThreshold{200};
    bool colorful = false;  // ANSI colours, for standard output
};

class SqlLogger {
  public:
    SqlLogger() = default;  // logs nothing
    SqlLogger(SqlLogOptions options, std::shared_ptr<LogWriter> writer);

    // One executed statement. rows: affected or returned rows, absent when unknown. error: the
    // failure text, absent on success. The SQL is shown with its values inlined.
    void Trace(const zv::SourceLocation& loc, std::chrono::nanoseconds elapsed,
               std::optional<int64_t> rows, std::string_view sql, const Args& args,
               const std::string* error) const;

    void Info(std::string_view msg, zv::SourceLocation loc = zv::SourceLocation::current()) const;
    void Warn(std::string_view msg, zv::SourceLocation loc = zv::SourceLocation::current()) const;
    void Error(std::string_view msg, zv::SourceLocation loc = zv::SourceLocation::current()) const;

    // The message of a statement entry without the time prefix, or nothing when the level
    // filters it out (exposed for tests).
    std::optional<std::string> FormatTrace(std::string_view caller,
                                           std::chrono::nanoseconds elapsed,
                                           std::optional<int64_t> rows, std::string_view sql,
                                           const Args& args, const std::string* error) const;

    // Writes the entries held for the next batch now.
    void Flush() const {
        if (writer_) writer_->Flush();
    }

    // "\r\n" + local "YYYY/MM/DD HH:MM:SS" + " ".
    static std::string Prefix();

    const SqlLogOptions& options() const { return options_; }

  private:
    void Emit(const std::string& message) const;
    void Plain(LogLevel at, std::string_view tag, std::string_view msg,
               const zv::SourceLocation& loc) const;

    SqlLogOptions options_{LogLevel::Silent};
    std::shared_ptr<LogWriter> writer_;
};

}  // namespace zv::db
