#include "platform/core/coalescing_worker.hpp"

#include "platform/core/thread_name.hpp"

namespace zv {

CoalescingWorker::CoalescingWorker(std::function<void(int64_t)> job, Clock::duration minGap)
    : job_(std::move(job)), minGap_(minGap), thread_([this](std::stop_token st) { Loop(st); }) {}

CoalescingWorker::~CoalescingWorker() {
    thread_.request_stop();
    cv_.notify_all();
}

void CoalescingWorker::Post(int64_t key) {
    {
        std::lock_guard lk(mu_);
        if (!waiting_.insert(key).second) return;
        queue_.push_back(key);
    }
    cv_.notify_one();
}

void CoalescingWorker::Loop(std::stop_token stop) {
    core::NameThisThread("zv-coalescing");
    std::unique_lock lk(mu_);
    while (cv_.wait(lk, stop, [this] { return !queue_.empty(); })) {
        const int64_t key = queue_.front();
        auto last = lastRun_.find(key);
        if (last != lastRun_.end()) {
            // Posts for this key during the wait are covered by this run.
            cv_.wait_until(lk, stop, last->second + minGap_, [] { return false; });
            if (stop.stop_requested()) return;
        }
        queue_.pop_front();
        waiting_.erase(key);
        lk.unlock();
        try {
            job_(key);
        } catch (...) {
            // A failed job must not end the worker; the next post runs it again.
        }
        lk.lock();
        lastRun_[key] = Clock::now();
    }
}

}  // namespace zv
