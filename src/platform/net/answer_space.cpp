/*
 * Counts the bytes of answers held across all threads in one atomic; TakeAnswerSpace adds to it
 * and the returned Hold subtracts the same amount when destroyed.
 */
#include "platform/net/answer_space.hpp"

#include <atomic>

namespace zv::net {
namespace {

std::atomic<uint64_t> bound{0};
std::atomic<uint64_t> held{0};

class Hold {
  public:
    explicit Hold(uint64_t bytes) : bytes_(bytes) {}
    ~Hold() { held.fetch_sub(bytes_, std::memory_order_acq_rel); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    uint64_t bytes_;
};

}  // namespace

void SetAnswerSpace(uint64_t bytes) {
    bound.store(bytes, std::memory_order_relaxed);
}

std::shared_ptr<const void> TakeAnswerSpace(uint64_t bytes) {
    const uint64_t limit = bound.load(std::memory_order_relaxed);
    uint64_t now = held.load(std::memory_order_relaxed);
    do {
        // With limit 100 and 90 held, 20 more are refused; with nothing held, even 500 are
        // admitted. A failed exchange reloads now, so the test is repeated on the fresh figure.
        if (limit > 0 && now > 0 && now + bytes > limit) return nullptr;
    } while (!held.compare_exchange_weak(now, now + bytes, std::memory_order_acq_rel));
    return std::make_shared<const Hold>(bytes);
}

}  // namespace zv::net
