#pragma once
// A bounded set of threads with a bounded queue: a task that finds the queue full is refused at
// once, so a flood of slow work turns into quick refusals instead of an endless backlog. Threads
// start when work first needs them (a process that never needs one has none), and stay.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zv::core {

class BoundedPool {
  public:
    BoundedPool(size_t threads, size_t queueLength, const char* name = "zv-pool");
    ~BoundedPool();  // Stop
    BoundedPool(const BoundedPool&) = delete;
    BoundedPool& operator=(const BoundedPool&) = delete;

    // False when every thread is busy and queueLength tasks are waiting already.
    bool TryPost(std::function<void()> task);

    // Runs what is queued, refuses what comes later and joins the threads; once is enough.
    void Stop();

  private:
    void Loop();

    const char* name_;  // of its threads
    const size_t maxThreads_;
    const size_t queueLength_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace zv::core
