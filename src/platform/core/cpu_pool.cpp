#include "platform/core/cpu_pool.hpp"

#include <atomic>

#include "platform/core/bounded_pool.hpp"

namespace zv::core {
namespace {
std::atomic<BoundedPool*> current{nullptr};
}

void UseCpuPool(BoundedPool& pool) {
    current.store(&pool, std::memory_order_release);
}

void DropCpuPool(BoundedPool& pool) {
    BoundedPool* expected = &pool;
    current.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

bool CpuPoolHop::await_suspend(std::coroutine_handle<> h) {
    if (pool_->TryPost([h] { h.resume(); })) return true;
    refused_ = true;
    return false;  // goes on here, and throws
}

CpuPoolHop OnCpuPool() {
    return CpuPoolHop(current.load(std::memory_order_acquire));
}

}  // namespace zv::core
