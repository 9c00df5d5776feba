#pragma once
// One background thread that runs a job for each posted key, in posting order. A key that is
// still waiting is not queued a second time: the job that runs later covers both posts. The
// same key runs at most once per minGap; posts in between are covered by the run at the end of
// the gap. Work still waiting when the worker is destroyed is dropped.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace zv {

class CoalescingWorker {
  public:
    using Clock = std::chrono::steady_clock;

    CoalescingWorker(std::function<void(int64_t)> job, Clock::duration minGap);
    ~CoalescingWorker();
    CoalescingWorker(const CoalescingWorker&) = delete;
    CoalescingWorker& operator=(const CoalescingWorker&) = delete;

    void Post(int64_t key);

  private:
    void Loop(std::stop_token stop);

    std::function<void(int64_t)> job_;
    Clock::duration minGap_;
    std::mutex mu_;
    std::condition_variable_any cv_;
    std::deque<int64_t> queue_;
    std::unordered_set<int64_t> waiting_;
    std::unordered_map<int64_t, Clock::time_point> lastRun_;
    std::jthread thread_;  // last: started after the members it uses
};

}  // namespace zv
