#include "app/middleware/accessLog/access_log.hpp"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/termination.hpp"

namespace accessLog {
namespace {

// Lines are gathered and written in batches, a few times a second or when the batch is large,
// so that a busy server spends one write on many requests.
class StdoutBatcher {
  public:
    StdoutBatcher() : thread_([this](std::stop_token st) { Loop(st); }) {
        // A signal ends the process at once; what is held for the next batch goes out first.
        zv::core::OnTermination([this] { Flush(); });
    }
    ~StdoutBatcher() {
        thread_.request_stop();
        cv_.notify_all();
        thread_.join();
        Flush();
    }
    void Append(const char* line, size_t n) {
        std::lock_guard lk(mu_);
        buffer_.append(line, n);
        if (buffer_.size() >= kFlushBytes) cv_.notify_all();
    }

  private:
    static constexpr size_t kFlushBytes = 32 << 10;

    void Loop(std::stop_token stop) {
        while (!stop.stop_requested()) {
            {
                std::unique_lock lk(mu_);
                cv_.wait_for(lk, stop, std::chrono::milliseconds(100),
                             [this] { return buffer_.size() >= kFlushBytes; });
            }
            Flush();
        }
    }
    void Flush() {
        std::lock_guard writing(writeMu_);  // batches leave whole and in order
        std::string out;
        {
            std::lock_guard lk(mu_);
            out.swap(buffer_);
        }
        for (size_t done = 0; done < out.size();) {
            ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    std::mutex writeMu_;
    std::mutex mu_;
    std::condition_variable_any cv_;
    std::string buffer_;
    std::jthread thread_;
};

StdoutBatcher& Batcher() {
    static StdoutBatcher batcher;
    return batcher;
}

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

}  // namespace

zv::http::Handler AccessLog() {
    return [](zv::http::Context& c) {
        auto start = std::chrono::steady_clock::now();
        c.Next();
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
        char line[512];
        int n =
            std::snprintf(line, sizeof line, "%s | %3d | %8lld.%03lldms | %15s | %-7s \"%.300s\"\n",
                          TimePrefix(), c.Res().status, static_cast<long long>(micros / 1000),
                          static_cast<long long>(micros % 1000), c.ClientIP().c_str(),
                          c.Method().c_str(), c.Path().c_str());
        if (n > 0) Batcher().Append(line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
    };
}

}  // namespace accessLog
