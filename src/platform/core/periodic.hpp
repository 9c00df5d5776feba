/*
 * Sleeps on a condition variable between runs so that a stop request cuts the wait short; the
 * destructor then joins, which lets a run in progress finish.
 */
#pragma once
// A task run every interval on a thread of its own until the owner goes away.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/core/thread_name.hpp"

namespace zv::core {

class Periodic {
  public:
    Periodic(const char* name, std::chrono::milliseconds interval, std::function<void()> task)
        : thread_([this, name, interval, task = std::move(task)](std::stop_token stop) {
              NameThisThread(name);
              std::mutex mu;
              std::unique_lock lk(mu);
              for (;;) {
                  // The first run comes one interval after the start, and later waits begin when
                  // the previous run ends.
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
    // Declared before thread_, which uses it once started.
    std::condition_variable_any cv_;
    std::jthread thread_;
};

}  // namespace zv::core
