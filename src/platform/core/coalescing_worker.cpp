#include "platform/core/coalescing_worker.hpp"

namespace zv {

CoalescingWorker::CoalescingWorker(std::function<void(int64_t)> job)
    : job_(std::move(job)), thread_([this](std::stop_token st) { Loop(st); }) {}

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
    while (true) {
        int64_t key = 0;
        {
            std::unique_lock lk(mu_);
            if (!cv_.wait(lk, stop, [this] { return !queue_.empty(); })) return;
            key = queue_.front();
            queue_.pop_front();
            waiting_.erase(key);
        }
        try {
            job_(key);
        } catch (...) {
            // A failed job must not end the worker; the next post runs it again.
        }
    }
}

}  // namespace zv
