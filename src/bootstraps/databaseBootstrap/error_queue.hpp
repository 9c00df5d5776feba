#pragma once
// A closable queue of errors with a fixed capacity, shared by the seeding tasks.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace bootstraps {

class ErrorQueue {
  public:
    explicit ErrorQueue(size_t capacity) : capacity_(capacity) {}

    // Waits while the queue is full; false once it is closed.
    bool Put(std::string error) {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
        if (closed_) return false;
        items_.push_back(std::move(error));
        return true;
    }

    void Close() {
        std::lock_guard lock(mu_);
        closed_ = true;
        cv_.notify_all();
    }

    // The oldest entry, if any (entries stay readable after Close).
    std::optional<std::string> Take() {
        std::lock_guard lock(mu_);
        if (items_.empty()) return std::nullopt;
        std::string e = std::move(items_.front());
        items_.pop_front();
        cv_.notify_all();
        return e;
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::string> items_;
    size_t capacity_;
    bool closed_ = false;
};

}  // namespace bootstraps
