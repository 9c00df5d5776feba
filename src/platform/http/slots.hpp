#pragma once
// A count of things in progress under a cap: taken when one starts, given back when it ends;
// beyond the cap a start is refused at once.
#include <atomic>
#include <cstddef>

namespace zv::http {

class Slots {
  public:
    explicit Slots(size_t cap) : cap_(cap) {}
    bool TryTake() {
        size_t n = used_.load(std::memory_order_relaxed);
        do {
            if (n >= cap_) return false;
        } while (!used_.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
        return true;
    }
    void Give() { used_.fetch_sub(1, std::memory_order_relaxed); }
    size_t InUse() const { return used_.load(std::memory_order_relaxed); }

  private:
    const size_t cap_;
    std::atomic<size_t> used_{0};
};

}  // namespace zv::http
