#pragma once
// The process's threads for CPU-heavy work, such as parsing and filling a large remote answer:
// about one per core, with a bounded queue, so that such work never holds an I/O loop (and every
// client it serves) and a flood of it turns into quick refusals. A coroutine moves onto them
// with co_await OnCpuPool() and goes on there.
#include <coroutine>
#include <stdexcept>

namespace zv::core {

class BoundedPool;

// The pool coroutines move to from now on. Until one is given, and once the one given is
// dropped, they go on where they are.
void UseCpuPool(BoundedPool& pool);
void DropCpuPool(BoundedPool& pool);

// Thrown where a coroutine asked to move: every CPU thread is busy and the queue is full.
struct CpuPoolFull : std::runtime_error {
    CpuPoolFull() : std::runtime_error("every CPU thread is busy") {}
};

class CpuPoolHop {
  public:
    explicit CpuPoolHop(BoundedPool* pool) : pool_(pool) {}
    bool await_ready() const noexcept { return pool_ == nullptr; }
    bool await_suspend(std::coroutine_handle<> h);
    void await_resume() const {
        if (refused_) throw CpuPoolFull();
    }

  private:
    BoundedPool* pool_;
    bool refused_ = false;
};

CpuPoolHop OnCpuPool();

}  // namespace zv::core
