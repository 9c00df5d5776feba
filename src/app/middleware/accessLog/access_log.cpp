#include "app/middleware/accessLog/access_log.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace accessLog {

zv::http::Handler AccessLog() {
    return [](zv::http::Context& c) {
        auto start = std::chrono::steady_clock::now();
        c.Next();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              start)
                        .count();
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char line[512];
        int n = std::snprintf(line, sizeof line,
                              "[ZV] %04d/%02d/%02d - %02d:%02d:%02d | %3d | %12.3fms | %15s | "
                              "%-7s \"%.300s\"\n",
                              tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                              tm.tm_min, tm.tm_sec, c.Res().status, ms, c.ClientIP().c_str(),
                              c.Method().c_str(), c.Path().c_str());
        if (n > 0) {
            ssize_t ignored = ::write(STDOUT_FILENO, line,
                                      static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
            (void)ignored;
        }
    };
}

}  // namespace accessLog
