/*
 * Runs the tasks of the Periodic objects one at a time on a single shared thread, so a slow task
 * holds up the others. A Periodic adds an entry when built and removes it when destroyed; the loop
 * picks the entry due soonest, waits for its time and runs it. One mutex guards the entries and
 * the id of the running task, and is released while a task runs.
 */
#include "platform/core/periodic.hpp"

#include <pthread.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace zv::core {
namespace detail {

using Clock = std::chrono::steady_clock;

class Timers {
  public:
    static std::shared_ptr<Timers> Get() {
        static const std::shared_ptr<Timers> timers = std::make_shared<Timers>();
        return timers;
    }
    Timers() = default;
    ~Timers() {
        thread_.request_stop();
        {
            // Held only for the notify: the loop must take this mutex again before it can end, so
            // joining under it would hang.
            std::lock_guard lk(mu_);
            changed_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }

    uint64_t Add(std::chrono::milliseconds interval, std::function<void()> task) {
        std::lock_guard lk(mu_);
        const uint64_t id = ++last_;
        entries_.emplace(id, Entry{Clock::now() + interval, interval,
                                   std::make_shared<std::function<void()>>(std::move(task))});
        // The first Add starts the thread; the loop then blocks on mu_ until the new entry is in
        // place and Add returns.
        if (!thread_.joinable()) {
            thread_ = std::jthread([this](std::stop_token stop) { Loop(stop); });
        }
        changed_.notify_all();
        return id;
    }

    void Remove(uint64_t id) {
        std::unique_lock lk(mu_);
        entries_.erase(id);
        // A task that removes its own timer would wait for itself.
        if (std::this_thread::get_id() == thread_.get_id()) return;
        // The entry is already erased, so no new run can begin; once this wait ends, what the task
        // uses may be destroyed.
        done_.wait(lk, [&] { return running_ != id; });
    }

  private:
    struct Entry {
        Clock::time_point next;
        std::chrono::milliseconds interval;
        std::shared_ptr<std::function<void()>> task;
    };

    void Loop(const std::stop_token& stop) {
        pthread_setname_np(pthread_self(), "zv-timers");
        std::unique_lock lk(mu_);
        while (!stop.stop_requested()) {
            auto soonest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (soonest == entries_.end() || it->second.next < soonest->second.next)
                    soonest = it;
            }
            if (soonest == entries_.end()) {
                changed_.wait(lk, stop, [] { return false; });
                continue;
            }
            if (Clock::now() < soonest->second.next) {
                changed_.wait_until(lk, stop, soonest->second.next, [] { return false; });
                continue;
            }
            const uint64_t id = soonest->first;
            // Shares ownership of the function, so a Remove during the run can erase the entry
            // without destroying what is executing.
            auto task = soonest->second.task;
            running_ = id;
            lk.unlock();
            (*task)();
            lk.lock();
            running_ = 0;
            // Looked up again because the entry may have been removed while the lock was free.
            if (auto it = entries_.find(id); it != entries_.end()) {
                // The interval counts from the end of a run: a 300 ms task with a 1000 ms interval
                // starts about every 1300 ms.
                it->second.next = Clock::now() + it->second.interval;
            }
            done_.notify_all();
        }
    }

    std::mutex mu_;
    std::condition_variable_any changed_;
    std::condition_variable done_;
    std::map<uint64_t, Entry> entries_;
    uint64_t last_ = 0;
    // 0 means no task is running; ids start at 1.
    uint64_t running_ = 0;
    std::jthread thread_;  // last: stopped first
};

}  // namespace detail

Periodic::Periodic(std::chrono::milliseconds interval, std::function<void()> task)
    : timers_(detail::Timers::Get()), id_(timers_->Add(interval, std::move(task))) {}

Periodic::~Periodic() {
    timers_->Remove(id_);
}

}  // namespace zv::core
