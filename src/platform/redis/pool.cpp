#include "platform/redis/pool.hpp"

#include <hiredis/hiredis.h>

#include "platform/core/idle_socket.hpp"
#include "platform/core/request_deadline.hpp"
#include "platform/redis/master_locator.hpp"

namespace zv::redis {

Pool::Pool(Options options)
    : options_(std::move(options)), reaper_(std::chrono::seconds(5), [this] { DropDeadIdle(); }) {}

Lease::~Lease() {
    if (pool_ != nullptr && context_ != nullptr) pool_->Return(std::move(context_), generation_);
}

zv::core::PoolStats Pool::Stats() {
    std::lock_guard lk(mu_);
    zv::core::PoolStats s = stats_;
    s.open = static_cast<int64_t>(open_);
    s.idle = static_cast<int64_t>(idle_.size());
    return s;
}

Result<Lease> Pool::Acquire() {
    std::unique_lock lk(mu_);
    auto deadline =
        std::chrono::steady_clock::now() + zv::core::RequestDeadline::Cap(options_.poolTimeout);
    for (;;) {
        if (closed_) return Error("redis: client is closed");
        if (!idle_.empty()) {
            Idle c = std::move(idle_.back());
            idle_.pop_back();
            lk.unlock();
            if (!Stale(c.generation) && !zv::core::IdleSocketDead(c.context->fd))
                return Lease(this, std::move(c.context), true, c.generation);
            c.context.reset();
            lk.lock();
            --open_;
            continue;
        }
        if (open_ < options_.poolSize) break;
        ++stats_.waits;
        if (freed_.wait_until(lk, deadline) == std::cv_status::timeout && idle_.empty() &&
            open_ >= options_.poolSize) {
            ++stats_.waitTimeouts;
            return Error("redis: connection pool timeout");
        }
    }
    ++open_;  // reserve the slot, connect without holding the lock
    lk.unlock();
    Result<MasterConnection> c = ConnectToMaster(options_);
    if (!c) {
        lk.lock();
        ++stats_.errors;
        --open_;
        freed_.notify_one();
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
    if (closed_ || context->err != 0 || stale) {
        --open_;  // the connection closes when `context` goes out of scope
    } else {
        idle_.push_back({std::move(context), generation});
    }
    freed_.notify_one();
}

void Pool::DropDeadIdle() {
    std::lock_guard lk(mu_);
    const auto before = idle_.size();
    std::erase_if(idle_, [this](const Idle& c) {
        return Stale(c.generation) || zv::core::IdleSocketDead(c.context->fd);
    });
    open_ -= before - idle_.size();
    if (before != idle_.size()) freed_.notify_all();
}

void Pool::DropIdle() {
    std::vector<Idle> drop;
    {
        std::lock_guard lk(mu_);
        open_ -= idle_.size();
        drop.swap(idle_);
        freed_.notify_all();
    }
}

void Pool::Close() {
    {
        std::lock_guard lk(mu_);
        closed_ = true;
    }
    DropIdle();
}

}  // namespace zv::redis
