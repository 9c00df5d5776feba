#pragma once
// A bounded set of connections shared by threads. A lease gives one connection to one thread
// and hands it back when it goes out of scope; a broken connection is dropped instead.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/core/periodic.hpp"
#include "platform/core/pool_stats.hpp"
#include "platform/core/result.hpp"
#include "platform/redis/connection.hpp"
#include "platform/redis/options.hpp"

namespace zv::redis {

class Pool;

class Lease {
  public:
    Lease(Pool* pool, ContextPtr context, bool reused)
        : pool_(pool), context_(std::move(context)), reused_(reused) {}
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease();

    redisContext* get() const { return context_.get(); }
    bool reused() const { return reused_; }  // taken from the idle set, not freshly connected

  private:
    Pool* pool_;
    ContextPtr context_;
    bool reused_;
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
    void Return(ContextPtr context);
    // Closes idle connections the server has given up, so none lingers half-closed.
    void DropDeadIdle();

    Options options_;
    std::mutex mu_;
    std::condition_variable freed_;
    std::vector<ContextPtr> idle_;
    size_t open_ = 0;
    bool closed_ = false;
    zv::core::PoolStats stats_;
    zv::core::Periodic reaper_;  // last: stopped before the rest goes
};

}  // namespace zv::redis
