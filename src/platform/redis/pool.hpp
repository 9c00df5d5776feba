#pragma once
// A bounded set of connections shared by threads. A lease gives one connection to one thread
// and hands it back when it goes out of scope; a broken connection is dropped instead, and so is
// one made before the master last moved (see MasterLocator).
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/core/fiber.hpp"
#include "platform/core/pool_stats.hpp"
#include "platform/core/result.hpp"
#include "platform/core/ticker.hpp"
#include "platform/redis/connection.hpp"
#include "platform/redis/options.hpp"

namespace zv::redis {

class Pool;

class Lease {
  public:
    Lease(Pool* pool, ContextPtr context, bool reused, uint64_t generation)
        : pool_(pool), context_(std::move(context)), reused_(reused), generation_(generation) {}
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease();

    Context& get() const { return *context_; }
    bool reused() const { return reused_; }  // taken from the idle set, not freshly connected
    uint64_t generation() const { return generation_; }  // the master's, when it was made

  private:
    Pool* pool_;
    ContextPtr context_;
    bool reused_;
    uint64_t generation_;
};

class Pool {
  public:
    explicit Pool(Options options);
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // An idle connection, or a new one while fewer than poolSize are open; otherwise waits up to
    // poolTimeout for one to come back.
    Result<Lease> Acquire();
    // Drops every idle connection (after a transport failure they are likely stale too).
    void DropIdle();
    zv::core::PoolStats Stats();
    // Drops idle connections and refuses further leases; leased ones close when handed back.
    void Close();

    const Options& options() const { return options_; }

  private:
    friend class Lease;
    struct Idle {
        ContextPtr context;
        uint64_t generation = 0;
        std::chrono::steady_clock::time_point since;  // returned to the pool
    };
    void Return(ContextPtr context, uint64_t generation);
    // Made under a master the locator has since left.
    bool Stale(uint64_t generation) const;
    // Closes idle connections the server has given up, so none lingers half-closed.
    void DropDeadIdle();

    Options options_;
    std::mutex mu_;
    zv::core::WaitList freed_;  // fibers and threads
    std::vector<Idle> idle_;
    size_t open_ = 0;
    bool closed_ = false;
    zv::core::PoolStats stats_;
    zv::core::Ticking reaper_;  // last: stopped before the rest goes
};

}  // namespace zv::redis
