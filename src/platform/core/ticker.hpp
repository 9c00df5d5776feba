#pragma once
// Short periodic chores that never wait (a pool's sweep of its idle connections, handing free
// memory back) share one thread, "zv-ticker", instead of a sleeping thread each. A chore that
// can wait on a backend or the network keeps a Periodic of its own: here it would hold up the
// others.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace zv::core {

class Ticker;

// Runs task every interval (counted from the end of its last run) until destroyed. The
// destructor waits for a run in progress, so the task never runs once it has returned.
class Ticking {
  public:
    Ticking(std::chrono::milliseconds interval, std::function<void()> task);
    ~Ticking();
    Ticking(const Ticking&) = delete;
    Ticking& operator=(const Ticking&) = delete;

  private:
    std::shared_ptr<Ticker> ticker_;
    uint64_t id_;
};

}  // namespace zv::core
