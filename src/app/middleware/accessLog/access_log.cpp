#include "app/middleware/accessLog/access_log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/log/batch_writer.hpp"

namespace accessLog {
namespace {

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

// One line per request: time, status, latency, client address, method, path (and request ID).
void Write(const zv::http::Context& c, std::chrono::steady_clock::time_point start) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
    // With request IDs on, the ID closes the line.
    const std::string& id = c.Req().id;
    char line[600];
    int n = std::snprintf(
        line, sizeof line, "%s | %3d | %8lld.%03lldms | %15s | %-7s \"%.300s\"%s%.64s\n",
        TimePrefix(), c.Res().status, static_cast<long long>(micros / 1000),
        static_cast<long long>(micros % 1000), c.ClientIP().c_str(), c.Method().c_str(),
        c.Path().c_str(), id.empty() ? "" : " | ", id.c_str());
    if (n > 0)
        zv::log::StandardOutput().Append(
            std::string_view(line, static_cast<size_t>(std::min<int>(n, sizeof line - 1))));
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
