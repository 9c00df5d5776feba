/*
 * Keeps the master's address as the Sentinels last named it and opens connections checked against
 * it. Current answers from memory while the address is trusted and otherwise goes through Refresh,
 * which the poll also runs; ConnectToMaster takes address and generation from Current and reports
 * failures through Invalidate. mu_ guards the stored answer for short moments only, while askMu_
 * is held over the network exchange and is taken first.
 */
#include "platform/redis/master_locator.hpp"

#include "platform/redis/options.hpp"
#include "platform/redis/sentinel.hpp"

namespace zv::redis {
namespace {

// After every Sentinel failed, requests in this span get that failure without asking again.
constexpr std::chrono::milliseconds kQuietAfterFailure{100};

}  // namespace

MasterLocator::MasterLocator(Settings settings, Changed changed)
    : settings_(std::move(settings)), changed_(std::move(changed)) {
    if (settings_.poll.count() > 0)
        poll_ = std::make_unique<zv::core::Periodic>("zv-sentinel", settings_.poll,
                                                     [this] { (void)Refresh(true); });
}

uint64_t MasterLocator::Generation() const {
    std::lock_guard lk(mu_);
    return generation_;
}

std::string MasterLocator::Known() const {
    std::lock_guard lk(mu_);
    return known_ ? known_->Text() : std::string();
}

// known_ stays, so that Refresh can tell whether the address moved. If ten connections of
// generation 4 break, the first report makes it 5 and the other nine no longer match.
void MasterLocator::Invalidate(uint64_t generation) {
    std::lock_guard lk(mu_);
    if (generation != generation_) return;
    ++generation_;
    trusted_ = false;
}

Result<MasterLocator::Located> MasterLocator::Current() {
    {
        std::lock_guard lk(mu_);
        if (known_ && trusted_) return Located{*known_, generation_};
    }
    return Refresh(false);
}

Result<MasterLocator::Located> MasterLocator::Refresh(bool force) {
    std::lock_guard ask(askMu_);
    {
        std::lock_guard lk(mu_);
        // Another caller may have asked while this one waited.
        if (!force && known_ && trusted_) return Located{*known_, generation_};
        // Callers queued behind a failed question share its error instead of each waiting out the
        // Sentinels: one 50 ms after the failure gets it, one 150 ms after asks anew.
        if (!force && lastError_ &&
            std::chrono::steady_clock::now() - lastFailure_ < kQuietAfterFailure) {
            return *lastError_;
        }
    }
    // Asked without mu_, so that Generation keeps answering: Pool::DropDeadIdle calls it with the
    // pool's lock held and would otherwise stall the pool.
    Result<net::HostPort> answer =
        AskSentinels(settings_.sentinels, settings_.master, settings_.bound);
    std::string from;
    Located located;
    {
        std::lock_guard lk(mu_);
        // A failed question leaves known_, trusted_ and generation_ as they were, so a failing
        // poll does not disturb users of a trusted address.
        if (!answer) {
            lastError_ = answer.error();
            lastFailure_ = std::chrono::steady_clock::now();
            return answer.error();
        }
        lastError_.reset();
        const bool moved = !known_ || !(*known_ == answer.value());
        if (moved && known_) {
            from = known_->Text();
            ++generation_;  // connections to the former master go
        }
        // A poll that finds the same address keeps a failing one failing: its connections
        // are refused by their role until the Sentinels name another.
        if (moved || !force) trusted_ = true;
        if (!moved) return Located{*known_, generation_};
        known_ = answer.value();
        located = {*known_, generation_};
    }
    // mu_ is free again, so the callback may call Known(); askMu_ is still held, so changes are
    // reported one at a time and in order.
    if (changed_) changed_(from, located.address.Text());
    return located;
}

Result<MasterConnection> ConnectToMaster(const Options& options) {
    if (!options.locator) {
        auto c = Connect(options);
        if (!c) return c.error();
        return MasterConnection{std::move(c).value(), 0};
    }
    auto located = options.locator->Current();
    if (!located) return located.error();
    Options at = options;
    at.host = located.value().address.host;
    at.port = located.value().address.port;
    // Taken together with the address: if the master moves during the connect, the connection
    // carries the old number and the pool drops it.
    const uint64_t generation = located.value().generation;
    auto c = Connect(at);
    if (!c) {
        options.locator->Invalidate(generation);
        return c.error();
    }
    // A demoted server may still accept connections, and the Sentinels may name it for a while, so
    // the server itself is asked.
    Outcome role = Execute(*c.value(), at, {"ROLE"});
    Result<std::string> name =
        role.result ? RoleFromReply(role.result.value()) : Result<std::string>(role.result.error());
    if (!name || name.value() != "master") {
        options.locator->Invalidate(generation);
        return Error("redis " + at.Address() + ": " +
                     (name ? "not the master (role " + name.value() + ")" : name.error().what()));
    }
    return MasterConnection{std::move(c).value(), generation};
}

}  // namespace zv::redis
