#pragma once
// A value that is replaced whole while other threads read it: readers get the old or the new
// value, never a mixture, and never take a lock.
#include <atomic>
#include <memory>
#include <mutex>

namespace zv {

template <class T>
class Published {
  public:
    Published() : p_(std::make_shared<const T>()) {}
    explicit Published(T value) : p_(std::make_shared<const T>(std::move(value))) {}

    std::shared_ptr<const T> load() const { return p_.load(std::memory_order_acquire); }
    void store(T value) {
        std::lock_guard lk(writeMu_);
        p_.store(std::make_shared<const T>(std::move(value)), std::memory_order_release);
    }

    // Changes a copy of the current value and publishes it; concurrent updates are applied one
    // after the other, so none is lost.
    template <class F>
    void update(F change) {
        std::lock_guard lk(writeMu_);
        T next = *p_.load(std::memory_order_acquire);
        change(next);
        p_.store(std::make_shared<const T>(std::move(next)), std::memory_order_release);
    }

  private:
    std::mutex writeMu_;
    std::atomic<std::shared_ptr<const T>> p_;
};

}  // namespace zv
