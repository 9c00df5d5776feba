#pragma once
// A task run every interval until its owner goes away. Every such task of the process shares one
// timer thread ("zv-timers"): they are short (dropping dead idle connections, writing a batch of
// figures, asking Sentinels), and a thread each would add up.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace zv::core {

namespace detail {
class Timers;
}

class Periodic {
  public:
    Periodic(std::chrono::milliseconds interval, std::function<void()> task);
    // Once it returns, the task is not running and never runs again.
    ~Periodic();
    Periodic(const Periodic&) = delete;
    Periodic& operator=(const Periodic&) = delete;

  private:
    // Shared: a Periodic destroyed during the exit's clean-up still finds the timer thread.
    std::shared_ptr<detail::Timers> timers_;
    uint64_t id_;
};

}  // namespace zv::core
