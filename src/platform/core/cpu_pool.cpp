/*
 * Holds one process-wide pointer to the pool in use; each post reads it afresh and reports false
 * while it is null.
 */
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
    // Clears the pointer only if it still names this pool, so a newer one stays.
    current.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

bool HasCpuPool() {
    return current.load(std::memory_order_acquire) != nullptr;
}

bool PostToCpuPool(std::function<void()> task) {
    BoundedPool* pool = current.load(std::memory_order_acquire);
    return pool != nullptr && pool->TryPost(std::move(task));
}

}  // namespace zv::core
