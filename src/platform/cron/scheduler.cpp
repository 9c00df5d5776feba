/*
 * Keeps a list of cron entries and starts each due job on its own detached thread, so a slow job
 * does not hold up the others. One loop thread sleeps until the soonest activation; adding an
 * entry raises generation_ and wakes the loop to work out that time again. mu_ guards the entries,
 * the counter and the thread handle.
 */
#include "platform/cron/scheduler.hpp"

#include <algorithm>

#include "platform/core/thread_name.hpp"

namespace zv::cron {

Status Scheduler::AddFunc(const std::string& spec, std::function<void()> job) {
    auto schedule = Parse(spec);
    if (!schedule) return schedule.error();
    {
        std::lock_guard lk(mu_);
        auto sched = schedule.value();
        entries_.push_back({sched, std::move(job), sched->Next(std::chrono::system_clock::now())});
        ++generation_;
    }
    cv_.notify_all();
    return {};
}

void Scheduler::Start() {
    std::lock_guard lk(mu_);
    if (thread_.joinable()) return;
    thread_ = std::jthread([this](std::stop_token st) { Loop(st); });
}

void Scheduler::Stop() {
    std::jthread t;
    {
        std::lock_guard lk(mu_);
        if (!thread_.joinable()) return;
        thread_.request_stop();
        t = std::move(thread_);
    }
    // From here mu_ is released: Loop must take it again to leave its wait, so joining under the
    // lock would deadlock.
    cv_.notify_all();
    t.join();
}

bool Scheduler::Running() const {
    std::lock_guard lk(mu_);
    return thread_.joinable();
}

void Scheduler::Loop(std::stop_token stop) {
    zv::core::NameThisThread("zv-cron");
    std::unique_lock lk(mu_);
    while (!stop.stop_requested()) {
        auto soonest = TimePoint::max();
        for (const auto& e : entries_) soonest = std::min(soonest, e.next);
        const uint64_t seen = generation_;
        auto changed = [&] { return generation_ != seen; };
        if (soonest == TimePoint::max()) {
            cv_.wait(lk, stop, changed);
            continue;
        }
        // True means the entries changed and the soonest time must be recomputed; false means the
        // time came or a stop was requested.
        if (cv_.wait_until(lk, stop, soonest, changed)) continue;
        if (stop.stop_requested()) break;
        auto now = std::chrono::system_clock::now();
        for (auto& e : entries_) {
            if (e.next <= now) {
                std::thread([job = e.job] {
                    zv::core::NameThisThread("zv-cron-job");
                    job();
                }).detach();
                // Counted from now, not from the old activation, so missed times are skipped: a
                // job due every second but noticed three seconds late runs once.
                e.next = e.schedule->Next(now);
            }
        }
    }
}

}  // namespace zv::cron
