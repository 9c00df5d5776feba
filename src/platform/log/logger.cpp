/*
 * Builds log entries as console or JSON lines and hands each finished one to a RotatingWriter in a
 * single Write. The level methods go through Log, which drops disabled levels, adds the current
 * request's ID, lets Repeats hold back recurring warnings and errors, and only then pays for the
 * time stamp, the stack trace and Format. RequestIdScope sets the ID that Log reads; it is kept
 * per fiber, so requests sharing a loop thread do not see each other's.
 */
#include "platform/log/logger.hpp"

#include <execinfo.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "platform/core/fiber.hpp"
#include "platform/log/escape.hpp"
#include "platform/log/rotating_writer.hpp"

namespace zv::log {

namespace {

struct LevelRule {
    const char* word;
    Level min;
    bool stack;
};

// Level word -> minimum level and whether entries at or above it carry a stack trace.
constexpr LevelRule kLevels[] = {
    {"debug", Level::Debug, true},    {"info", Level::Info, false},
    {"warn", Level::Warn, false},     {"error", Level::Error, true},
    {"dpanic", Level::DPanic, false}, {"panic", Level::Panic, false},
    {"fatal", Level::Fatal, false},
};

std::string StackTrace() {
    void* frames[64];
    int n = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, n);
    std::string out;
    // The first two frames are this function and Log, unless inlined, so the trace starts at
    // whoever called Log. If the symbols could not be allocated, the trace is empty.
    for (int i = 2; symbols != nullptr && i < n; ++i) {
        if (!out.empty()) out += '\n';
        out += symbols[i];
    }
    // backtrace_symbols returns one block that holds the strings as well, so the entries are not
    // freed one by one.
    free(symbols);
    return out;
}

}  // namespace

// The word must match exactly. With an unknown one no rule applies and the defaults stay: Info as
// the minimum and no stack traces.
Logger::Logger(Options options, std::shared_ptr<RotatingWriter> writer)
    : options_(std::move(options)), writer_(std::move(writer)) {
    for (const auto& rule : kLevels) {
        if (options_.level == rule.word) {
            min_ = rule.min;
            stackFromSet_ = rule.stack;
            stackFrom_ = rule.min;
        }
    }
}

std::string Logger::LevelName(Level level) {
    // Indexed by the enum's value, so the order must follow Level.
    static const char* names[] = {"debug", "info", "warn", "error", "dpanic", "panic", "fatal"};
    return names[static_cast<int>(level)];
}

std::string Logger::Timestamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "[%04d-%02d-%02d %02d:%02d:%02d.%03d]", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms % 1000));
    return buf;
}

// Keeps the last folder and the file: "/a/log/logger.cpp" at 12 gives "log/logger.cpp:12". With a
// single slash or none the path stays whole.
std::string Logger::Caller(const Loc& loc) {
    std::string_view file = loc.file_name();
    auto last = file.rfind('/');
    if (last != std::string_view::npos && last > 0) {
        auto prev = file.rfind('/', last - 1);
        file = file.substr(prev == std::string_view::npos ? 0 : prev + 1);
    }
    return std::string(file) + ":" + std::to_string(loc.line());
}

// Every text is escaped (escape.hpp), so that an entry stays one line in either format.
std::string Logger::Format(Level level, std::string_view msg, const std::vector<Field>& fields,
                           const Loc& loc, std::string_view ts, std::string_view stack) const {
    std::string levelText = options_.env + "." + LevelName(level);
    if (options_.format == "json") {
        nlohmann::ordered_json entry;
        entry["level"] = levelText;
        entry["ts"] = ts;
        if (options_.showLine) entry["caller"] = Caller(loc);
        // Escaping comes before JSON quoting, so a line feed in the message ends up as a doubled
        // backslash and an n in the output.
        entry["msg"] = Escaped(msg);
        for (const auto& f : fields) entry[f.key] = Escaped(f.value);
        if (!stack.empty()) entry["stacktrace"] = stack;
        // Bytes that are not valid UTF-8, in a key for instance, are replaced; the library's
        // default is to throw.
        return entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    }
    std::string line(ts);
    line += '\t';
    line += levelText;
    if (options_.showLine) {
        line += '\t';
        line += Caller(loc);
    }
    line += '\t';
    AppendEscaped(line, msg);
    if (!fields.empty()) {
        nlohmann::ordered_json obj = nlohmann::ordered_json::object();
        for (const auto& f : fields) obj[f.key] = Escaped(f.value);
        line += '\t';
        line += obj.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    line += '\n';
    if (!stack.empty()) {
        line += stack;
        line += '\n';
    }
    return line;
}

namespace {
// Each request's own: many run on one loop thread, each on its fiber.
const zv::core::FiberLocal<std::string_view> currentRequestId{std::string_view()};
}  // namespace

// Stores a view, so the ID's text must outlive the scope. Keeping the previous value lets scopes
// nest.
RequestIdScope::RequestIdScope(std::string_view id) : previous_(currentRequestId.Get()) {
    currentRequestId.Set(id);
}

RequestIdScope::~RequestIdScope() {
    currentRequestId.Set(previous_);
}

void Logger::Log(Level level, std::string_view msg, const std::vector<Field>& given,
                 const Loc& loc) {
    if (!Enabled(level)) return;
    std::vector<Field> withId;
    const auto id = currentRequestId.Get();
    if (!id.empty()) {
        withId = given;
        withId.push_back({"request_id", std::string(id)});
    }
    const std::vector<Field>& fields = id.empty() ? given : withId;
    // Warnings and errors repeat during outages: the same message and cause once per interval.
    std::string note;
    if (level >= Level::Warn) {
        std::string key(msg);
        // Built from the caller's fields, without the request ID; otherwise each request's copy of
        // one failure would count as new.
        for (const auto& f : given) key += "\x1f" + f.key + "=" + nlohmann::json(f.value).dump();
        auto verdict = repeats_.Pass(key);
        if (!verdict.write) return;
        note = RepeatNote(verdict.heldBack);
    }
    std::string ts = Timestamp();
    std::string stack = stackFromSet_ && level >= stackFrom_ ? StackTrace() : std::string();
    const std::string text = note.empty() ? std::string() : std::string(msg) + note;
    if (auto err = writer_->Write(
            Format(level, note.empty() ? msg : std::string_view(text), fields, loc, ts, stack));
        !err.ok()) {
        // Reported on stderr, since the log itself has just failed.
        std::fprintf(stderr, "%s write error: %s\n", ts.c_str(), err.error().what().c_str());
    }
}

void Logger::Debug(std::string_view msg, std::vector<Field> fields, Loc loc) {
    Log(Level::Debug, msg, fields, loc);
}
void Logger::Info(std::string_view msg, std::vector<Field> fields, Loc loc) {
    Log(Level::Info, msg, fields, loc);
}
void Logger::Warn(std::string_view msg, std::vector<Field> fields, Loc loc) {
    Log(Level::Warn, msg, fields, loc);
}
void Logger::Error(std::string_view msg, std::vector<Field> fields, Loc loc) {
    Log(Level::Error, msg, fields, loc);
}

}  // namespace zv::log
