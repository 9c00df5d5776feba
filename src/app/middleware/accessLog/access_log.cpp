#include "app/middleware/accessLog/access_log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/log/batch_writer.hpp"
#include "platform/log/escape.hpp"

namespace accessLog {
namespace {

constexpr size_t kPathBytes = 300;  // a longer path is cut, its length said
constexpr size_t kIdBytes = 64;

// "[ZV] YYYY/MM/DD - HH:MM:SS", formatted once a second per thread.
const char* TimePrefix() {
    thread_local std::time_t cachedAt = 0;
    thread_local char text[96];
    std::time_t now = std::time(nullptr);
    if (now != cachedAt) {
        std::tm tm{};
        localtime_r(&now, &tm);
        std::snprintf(text, sizeof text, "[ZV] %04d/%02d/%02d - %02d:%02d:%02d", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        cachedAt = now;
    }
    return text;
}

// Pads an escaped value to width on the left (right-aligned) or on the right.
void AppendPadded(std::string& line, std::string_view text, size_t width, bool alignRight) {
    std::string value = zv::log::Escaped(text);
    const size_t pad = value.size() < width ? width - value.size() : 0;
    if (alignRight) line.append(pad, ' ');
    line += value;
    if (!alignRight) line.append(pad, ' ');
}

// One line per request: time, status, latency, client address, method, path (and request ID).
// Whatever the client sent is escaped, so the line ends where the server ends it.
void Write(const zv::http::Context& c, std::chrono::steady_clock::time_point start) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
    char timing[64];
    std::snprintf(timing, sizeof timing, " | %3d | %8lld.%03lldms | ", c.Res().status,
                  static_cast<long long>(micros / 1000), static_cast<long long>(micros % 1000));
    std::string line(TimePrefix());
    line += timing;
    AppendPadded(line, c.ClientIP(), 15, true);
    line += " | ";
    AppendPadded(line, c.Method(), 7, false);
    line += " \"";
    zv::log::AppendEscapedCut(line, c.Path(), kPathBytes);
    line += '"';
    // With request IDs on, the ID closes the line.
    if (const std::string& id = c.Req().id; !id.empty()) {
        line += " | ";
        zv::log::AppendEscapedCut(line, id, kIdBytes);
    }
    line += '\n';
    zv::log::StandardOutput().Append(line);
}

}  // namespace

zv::http::Handler AccessLog() {
    return [](zv::http::Context& c) {
        auto start = std::chrono::steady_clock::now();
        c.Next();
        c.Then([start](zv::http::Context& c) { Write(c, start); });
    };
}

}  // namespace accessLog
