#pragma once
// Threads made on demand, up to a cap, for handlers that spend their time waiting on remote
// services. A waiting thread costs little (a small stack, mostly untouched), so a thousand calls
// can wait at once; beyond the cap a task is refused at once, never queued. Idle threads stay a
// while for the next burst (keeping their outgoing connections alive), then end.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace zv::http {

class ElasticPool {
  public:
    ElasticPool(size_t maxThreads, size_t stackBytes, std::chrono::milliseconds linger);
    ~ElasticPool();  // waits for the running tasks
    ElasticPool(const ElasticPool&) = delete;
    ElasticPool& operator=(const ElasticPool&) = delete;

    // Runs the task on an idle thread or a new one; false when maxThreads are busy.
    bool TryRun(std::function<void()> task);

    size_t Threads() const;

  private:
    struct Start;
    static void* ThreadMain(void* start);
    void Loop(std::function<void()> task);

    const size_t maxThreads_;
    const size_t stackBytes_;
    const std::chrono::milliseconds linger_;
    mutable std::mutex mu_;
    std::condition_variable work_;
    std::condition_variable ended_;
    std::deque<std::function<void()>> queue_;  // never longer than idle_
    size_t threads_ = 0;
    size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace zv::http
