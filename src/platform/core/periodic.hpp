#pragma once
// A task run every interval on a thread of its own until the owner goes away.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zv::core {

class Periodic {
  public:
    Periodic(std::chrono::milliseconds interval, std::function<void()> task)
        : thread_([this, interval, task = std::move(task)](std::stop_token stop) {
              std::mutex mu;
              std::unique_lock lk(mu);
              for (;;) {
                  cv_.wait_for(lk, stop, interval, [] { return false; });
                  if (stop.stop_requested()) return;
                  task();
              }
          }) {}
    ~Periodic() {
        thread_.request_stop();
        thread_.join();
    }
    Periodic(const Periodic&) = delete;
    Periodic& operator=(const Periodic&) = delete;

  private:
    std::condition_variable_any cv_;
    std::jthread thread_;
};

}  // namespace zv::core
