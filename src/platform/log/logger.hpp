#pragma once
// The structured logger: console or JSON lines, a fixed key order, written whole to one writer.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/repeats.hpp"

#include "platform/core/source_location.hpp"

namespace zv::log {

class RotatingWriter;

enum class Level { Debug, Info, Warn, Error, DPanic, Panic, Fatal };

// A named text; written as a JSON string in either format.
struct Field {
    std::string key;
    std::string value;
};

// The one field the system attaches to failures.
inline Field Err(std::string_view text) {
    return {"err", std::string(text)};
}

// While one lives on a thread, every entry written there carries the request's ID ("request_id").
class RequestIdScope {
  public:
    explicit RequestIdScope(std::string_view id);
    ~RequestIdScope();
    RequestIdScope(const RequestIdScope&) = delete;
    RequestIdScope& operator=(const RequestIdScope&) = delete;

  private:
    std::string_view previous_;
};

struct Options {
    std::string env = "production";
    std::string level = "info";  // exact lower-case words; anything else means info
    std::string format;          // "json" or console
    bool showLine = true;
};

class Logger {
  public:
    // A logger without a writer drops everything (used before start-up builds the real one).
    Logger() = default;
    Logger(Options options, std::shared_ptr<RotatingWriter> writer);

    using Loc = zv::SourceLocation;
    void Debug(std::string_view msg, std::vector<Field> fields = {}, Loc loc = Loc::current());
    void Info(std::string_view msg, std::vector<Field> fields = {}, Loc loc = Loc::current());
    void Warn(std::string_view msg, std::vector<Field> fields = {}, Loc loc = Loc::current());
    void Error(std::string_view msg, std::vector<Field> fields = {}, Loc loc = Loc::current());
    void Log(Level level, std::string_view msg, const std::vector<Field>& fields, const Loc& loc);

    // The pieces of an entry, exposed for tests.
    std::string Format(Level level, std::string_view msg, const std::vector<Field>& fields,
                       const Loc& loc, std::string_view ts, std::string_view stack) const;
    bool Enabled(Level level) const { return writer_ && level >= min_; }

    static std::string Timestamp();             // "[2024-01-31 08:15:02.123]", local time
    static std::string Caller(const Loc& loc);  // "folder/file.cpp:12"
    static std::string LevelName(Level level);  // "info"

  private:
    Repeats repeats_;
    Options options_;
    Level min_ = Level::Info;
    bool stackFromSet_ = false;
    Level stackFrom_ = Level::Fatal;
    std::shared_ptr<RotatingWriter> writer_;
};

}  // namespace zv::log
