#pragma once
// Size-rotated log file: before a write would make the file exceed its limit, the file is moved
// to "<base>-<UTC time><ext>", a new one is started, and backups are compressed and pruned in the
// background. Every Write lands whole, in one piece, even under concurrency.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/core/result.hpp"

namespace zv::log {

class RotatingWriter {
  public:
    struct Options {
        std::string path;          // e.g. ./storage/logs/app.log
        int64_t maxSizeBytes = 0;  // 0: 100 MB
        int maxBackups = 0;        // 0: keep all
        int maxAgeDays = 0;        // 0: no age limit
        bool compress = false;
    };

    explicit RotatingWriter(Options options);
    ~RotatingWriter();
    RotatingWriter(const RotatingWriter&) = delete;
    RotatingWriter& operator=(const RotatingWriter&) = delete;

    Status Write(std::string_view data);
    const Options& options() const { return options_; }

    // Backup name for a rotation at the given UTC time in milliseconds since the epoch.
    static std::string BackupName(const std::string& path, int64_t unixMillis);

    // Waits until the background compression and pruning has caught up (for tests).
    void WaitIdle();

  private:
    Status OpenLocked();
    Status RotateLocked();
    void MillLoop(std::stop_token stop);
    void Mill();

    Options options_;
    std::mutex mu_;
    int fd_ = -1;
    int64_t size_ = 0;

    std::mutex millMu_;
    std::condition_variable_any millCv_;
    bool millPending_ = false;
    bool millBusy_ = false;
    std::jthread mill_;
};

}  // namespace zv::log
