#pragma once
// The rate limiter's fixed-window counters in Redis: one atomic script per request counts the
// request and reports the window's remaining time, so concurrent requests of one client (also
// from other processes) are all counted.
#include <cstdint>
#include <memory>
#include <string>

#include "app/middleware/rateLimiter/rate.hpp"
#include "platform/core/result.hpp"

namespace zv::redis {
class Client;
}

namespace rateLimiter {

struct WindowState {
    int64_t count = 0;             // requests in the current window, this one included
    int64_t limit = 0;             // the rate's limit
    int64_t remaining = 0;         // limit minus count, not below 0
    int64_t resetUnixSeconds = 0;  // when the window ends
    bool reached = false;          // count exceeds the limit: refuse the request
};

class Store {
    struct Private {};

  public:
    // Use Create; the tag keeps construction inside it.
    Store(Private, std::shared_ptr<zv::redis::Client> client, std::string keyPrefix, Rate rate)
        : client_(std::move(client)), keyPrefix_(std::move(keyPrefix)), rate_(std::move(rate)) {}

    // Loads the counting script into Redis; its failure is returned.
    // keyPrefix: Config.App.RedisKeyPrefix + "_limiter_api_"; a counter's key is
    // keyPrefix + ":" + the client address.
    static zv::Result<std::shared_ptr<Store>> Create(std::shared_ptr<zv::redis::Client> client,
                                                     std::string keyPrefix, Rate rate);

    // Counts one request of the client. A server that lost the script gets it again and the
    // count is repeated once. Errors: the Redis failure (the caller lets it unwind).
    zv::Result<WindowState> Take(const std::string& clientAddress);

    const Rate& rate() const { return rate_; }
    std::string KeyOf(const std::string& clientAddress) const {
        return keyPrefix_ + ":" + clientAddress;
    }

  private:
    zv::Status LoadScripts();

    std::shared_ptr<zv::redis::Client> client_;
    std::string keyPrefix_;
    Rate rate_;
};

// The counting script's source (exposed for tests).
const std::string& CountScript();

}  // namespace rateLimiter
