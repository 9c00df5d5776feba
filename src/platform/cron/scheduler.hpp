#pragma once
// Runs jobs on cron schedules in one background thread; with no job it just waits for Stop.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cron/schedule.hpp"

namespace zv::cron {

class Scheduler {
  public:
    Scheduler() = default;
    ~Scheduler() { Stop(); }
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    Status AddFunc(const std::string& spec, std::function<void()> job);
    void Start();
    // Stops the scheduling thread; jobs already running are not waited for.
    void Stop();
    bool Running() const;

  private:
    struct Entry {
        std::shared_ptr<const Schedule> schedule;
        std::function<void()> job;
        TimePoint next;
    };
    void Loop(std::stop_token stop);

    mutable std::mutex mu_;
    std::condition_variable_any cv_;
    std::vector<Entry> entries_;
    uint64_t generation_ = 0;  // bumped when entries change, to wake the loop
    std::jthread thread_;
};

}  // namespace zv::cron
