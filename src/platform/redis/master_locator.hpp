#pragma once
// Where the master is, as the Sentinels say. The address is asked for when first needed, again
// after the clients report it failing (a lost connection, a READONLY answer, a server that is
// not the master), and every poll interval, so that a failover is followed even while nothing
// fails. Each change of address starts a new generation: connections made under an older one
// are dropped rather than reused.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/fiber.hpp"
#include "platform/core/periodic.hpp"
#include "platform/core/result.hpp"
#include "platform/net/host_port.hpp"
#include "platform/redis/connection.hpp"

namespace zv::redis {

struct Options;

class MasterLocator {
  public:
    struct Settings {
        std::vector<net::HostPort> sentinels;
        std::string master;                     // the name the Sentinels monitor it by
        std::chrono::milliseconds bound{1000};  // one Sentinel's connection and answer
        std::chrono::milliseconds poll{1000};   // 0: asked only when needed
    };
    // Told of each new address (`from` empty the first time).
    using Changed = std::function<void(const std::string& from, const std::string& to)>;

    struct Located {
        net::HostPort address;
        uint64_t generation = 0;
    };

    explicit MasterLocator(Settings settings, Changed changed = {});
    MasterLocator(const MasterLocator&) = delete;
    MasterLocator& operator=(const MasterLocator&) = delete;

    // The master in use; asks the Sentinels when none is known.
    Result<Located> Current();
    // A connection made under `generation` failed: the next Current() asks again, and every
    // connection of that generation is stale. Later reports of the same generation change nothing.
    void Invalidate(uint64_t generation);
    uint64_t Generation() const;
    // The last master named ("host:port"), empty before the first answer.
    std::string Known() const;

  private:
    // Asks the Sentinels and adopts their answer; `force`: even when a master is known.
    Result<Located> Refresh(bool force);

    Settings settings_;
    Changed changed_;
    zv::core::FiberMutex askMu_;  // one question to the Sentinels at a time (held while asking)
    mutable std::mutex mu_;
    std::optional<net::HostPort> known_;  // the last answer
    bool trusted_ = false;                // known_ has not failed since it was adopted
    uint64_t generation_ = 1;
    std::chrono::steady_clock::time_point lastFailure_{};
    std::optional<Error> lastError_;
    std::unique_ptr<zv::core::Periodic> poll_;  // last: stopped before the rest goes
};

// A connection to the master: with a locator, the one it names, checked with ROLE (a server that
// is not the master is reported and refused); otherwise the options' host.
struct MasterConnection {
    ContextPtr context;
    uint64_t generation = 0;
};
Result<MasterConnection> ConnectToMaster(const Options& options);

}  // namespace zv::redis
