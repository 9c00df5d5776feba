/*
 * Lends out connections as leases and takes them back for reuse. Acquire hands out an idle
 * connection, opens a new one or waits on freed_; the Lease's destructor calls Return, which parks
 * the connection or closes it and wakes a waiter. mu_ guards the shared counts and the idle list;
 * open_ covers idle, leased and still connecting ones alike and stays within poolSize. Each
 * connection carries its generation, so that those made before a change of master are dropped.
 */
#include "platform/redis/pool.hpp"

#include <hiredis/hiredis.h>

#include "platform/core/idle_socket.hpp"
#include "platform/core/request_deadline.hpp"
#include "platform/core/socket_wait.hpp"
#include "platform/redis/master_locator.hpp"

namespace zv::redis {

namespace {
constexpr auto kUnprobedIdle = std::chrono::seconds(1);
}  // namespace

Pool::Pool(Options options)
    : options_(std::move(options)), reaper_(std::chrono::seconds(5), [this] { DropDeadIdle(); }) {}

Lease::~Lease() {
    if (pool_ != nullptr && context_ != nullptr) pool_->Return(std::move(context_), generation_);
}

// With open 5 and idle 2, three are leased or being connected.
zv::core::PoolStats Pool::Stats() {
    std::lock_guard lk(mu_);
    zv::core::PoolStats s = stats_;
    s.open = static_cast<int64_t>(open_);
    s.idle = static_cast<int64_t>(idle_.size());
    return s;
}

Result<Lease> Pool::Acquire() {
    std::unique_lock lk(mu_);
    // Set once, so that repeated waits share one limit; the time to connect comes on top.
    auto deadline =
        std::chrono::steady_clock::now() + zv::core::RequestDeadline::Cap(options_.poolTimeout);
    for (;;) {
        if (closed_) return Error("redis: client is closed");
        if (!idle_.empty()) {
            // The latest one the running fiber's loop watches already, else the latest.
            size_t pick = idle_.size() - 1;
            if (auto* loop = zv::core::FiberLoop()) {
                // idle_ is in order of return, the latest at the back. With loops [1, 2, 2] and a
                // fiber on loop 1, the walk goes 2, 1, 0 and picks index 0; without a match the
                // last one stays picked.
                for (size_t i = idle_.size(); i-- > 0;) {
                    if (idle_[i].context->socket().loop() == loop) {
                        pick = i;
                        break;
                    }
                }
            }
            Idle c = std::move(idle_[pick]);
            idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(pick));
            // While unlocked, the connection still counts in open_, so no other caller can take
            // its slot.
            lk.unlock();
            // One back within the last moment is not probed (a system call per command under
            // load): if the server closed it meanwhile, the command meets the end of the stream
            // and is sent once more on a new connection.
            const bool recent = std::chrono::steady_clock::now() - c.since < kUnprobedIdle;
            if (!Stale(c.generation) && (recent || !zv::core::IdleSocketDead(c.context->get()->fd)))
                return Lease(this, std::move(c.context), true, c.generation);
            c.context.reset();
            lk.lock();
            --open_;
            continue;
        }
        if (open_ < options_.poolSize) break;
        ++stats_.waits;
        // A wait that ran out is an error only if nothing is available at this moment either.
        if (!freed_.WaitUntil(lk, deadline) && idle_.empty() && open_ >= options_.poolSize) {
            ++stats_.waitTimeouts;
            return Error("redis: connection pool timeout");
        }
    }
    ++open_;  // reserve the slot, connect without holding the lock
    lk.unlock();
    Result<MasterConnection> c = ConnectToMaster(options_);
    if (!c) {
        // The reserved slot goes back and a waiter is woken; otherwise each failed connect would
        // shrink the pool for good.
        lk.lock();
        ++stats_.errors;
        --open_;
        freed_.NotifyOne();
        return c.error();
    }
    return Lease(this, std::move(c.value().context), false, c.value().generation);
}

bool Pool::Stale(uint64_t generation) const {
    return options_.locator && options_.locator->Generation() != generation;
}

void Pool::Return(ContextPtr context, uint64_t generation) {
    const bool stale = Stale(generation);
    std::lock_guard lk(mu_);
    // err is also set by a command that timed out, whose late reply would otherwise be read as the
    // answer to the next command.
    if (closed_ || (*context)->err != 0 || stale) {
        --open_;  // the connection closes when `context` goes out of scope
    } else {
        idle_.push_back({std::move(context), generation, std::chrono::steady_clock::now()});
    }
    freed_.NotifyOne();
}

void Pool::DropDeadIdle() {
    std::lock_guard lk(mu_);
    const auto before = idle_.size();
    std::erase_if(idle_, [this](const Idle& c) {
        return Stale(c.generation) || zv::core::IdleSocketDead(c.context->get()->fd);
    });
    open_ -= before - idle_.size();
    if (before != idle_.size()) freed_.NotifyAll();
}

void Pool::DropIdle() {
    std::vector<Idle> drop;
    {
        std::lock_guard lk(mu_);
        open_ -= idle_.size();
        // drop outlives the lock, so the sockets are closed after it is released.
        drop.swap(idle_);
        freed_.NotifyAll();
    }
}

void Pool::Close() {
    {
        std::lock_guard lk(mu_);
        // Set before the idle ones go, so that a lease returned in between is closed rather than
        // parked. The waiters DropIdle wakes see it and fail.
        closed_ = true;
    }
    DropIdle();
}

}  // namespace zv::redis
