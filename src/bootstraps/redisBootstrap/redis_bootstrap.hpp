#pragma once
// The two Redis clients made during installation.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/result.hpp"
#include "platform/redis/client.hpp"

namespace redisBootstrap {

// The main client: PING, then this program's keys left by earlier runs are deleted and the
// installation flag is set. A failed key walk throws std::runtime_error (an unexpected failure).
zv::Result<std::shared_ptr<zv::redis::Client>> InitializeRedis(const std::string& host,
                                                               int64_t port,
                                                               const std::string& password);

// The rate limiter's own client: PING only.
zv::Result<std::shared_ptr<zv::redis::Client>> InitializeRateLimiterRedis(
    const std::string& host, int64_t port, const std::string& password);

}  // namespace redisBootstrap
