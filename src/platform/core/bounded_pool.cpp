#include "platform/core/bounded_pool.hpp"

#include "platform/core/thread_name.hpp"

namespace zv::core {

BoundedPool::BoundedPool(size_t threads, size_t queueLength, const char* name)
    : name_(name), maxThreads_(threads), queueLength_(queueLength) {
    threads_.reserve(threads);
}

BoundedPool::~BoundedPool() {
    Stop();
}

void BoundedPool::Stop() {
    {
        std::lock_guard lk(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    threads_.clear();  // joins
}

bool BoundedPool::TryPost(std::function<void()> task) {
    {
        std::lock_guard lk(mu_);
        if (stopping_) return false;
        // A thread is started when the task would otherwise wait and the bound allows one.
        const bool start = queue_.size() >= idle_ && threads_.size() < maxThreads_;
        // Tasks that idle threads are about to take do not count as waiting.
        if (!start && queue_.size() >= idle_ + queueLength_) return false;
        queue_.push_back(std::move(task));
        if (start) threads_.emplace_back([this] { Loop(); });
    }
    cv_.notify_one();
    return true;
}

void BoundedPool::Loop() {
    NameThisThread(name_);
    std::unique_lock lk(mu_);
    for (;;) {
        ++idle_;
        cv_.wait(lk, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;  // stopping, nothing left
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lk.unlock();
        task();
        task = nullptr;  // captured state is released outside the lock
        lk.lock();
    }
}

}  // namespace zv::core
