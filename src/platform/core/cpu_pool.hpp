#pragma once
// The process's threads for CPU-heavy work (password hashes, RSA, thumbnails, parsing and filling
// a large remote answer): about one per core, with a bounded queue, so that such work never holds
// an I/O loop (and every client it serves) and a flood of it turns into quick refusals. A fiber
// hands work to them with RunOnCpuPool and parks until it is done.
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "platform/core/fiber.hpp"

namespace zv::core {

class BoundedPool;

// The pool work goes to from now on. Until one is given, and once the one given is dropped, work
// runs where it is asked for.
void UseCpuPool(BoundedPool& pool);
void DropCpuPool(BoundedPool& pool);
bool HasCpuPool();

// Thrown where work was handed over in vain: every CPU thread is busy and the queue is full.
struct CpuPoolFull : std::runtime_error {
    CpuPoolFull() : std::runtime_error("every CPU thread is busy") {}
};

// Queues task on the pool; false when refused or when there is no pool.
bool PostToCpuPool(std::function<void()> task);

// Runs fn on the pool while the running fiber parks; outside a fiber, or without a pool, runs it
// here. Throws CpuPoolFull when the pool refuses it.
template <class F>
auto RunOnCpuPool(F&& fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (!InFiber() || !HasCpuPool()) return fn();
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    const int why = Park([&](const Wake& wake) {
        auto task = [&fn, &failure, &value, wake] {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    value = true;
                } else {
                    value.emplace(fn());
                }
            } catch (...) {
                failure = std::current_exception();
            }
            wake(1);
        };
        if (!PostToCpuPool(task)) wake(2);
    });
    if (why == 2) throw CpuPoolFull();
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<R>) return std::move(*value);
}

}  // namespace zv::core
