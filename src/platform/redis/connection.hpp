#pragma once
// One hiredis connection: connect (with AUTH) and run one command on it.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/redis/options.hpp"
#include "platform/redis/value.hpp"

struct redisContext;

namespace zv::redis {

struct ContextFree {
    void operator()(redisContext* c) const noexcept;
};
using ContextPtr = std::unique_ptr<redisContext, ContextFree>;

// While it lives, reads and writes on the connection wait at most `shorter` instead of `usual`
// (a request with less time left than a command's own bound).
class ShorterTimeout {
  public:
    ShorterTimeout(redisContext* c, std::chrono::milliseconds usual,
                   std::chrono::milliseconds shorter);
    ~ShorterTimeout();
    ShorterTimeout(const ShorterTimeout&) = delete;
    ShorterTimeout& operator=(const ShorterTimeout&) = delete;

  private:
    redisContext* context_;
    std::chrono::milliseconds usual_;
    bool shortened_ = false;
};

// Connects with the time bounds of the options and authenticates when a password is given.
// Errors: the transport's text, or the server's text of a refused AUTH unchanged.
Result<ContextPtr> Connect(const Options& options);

// What happened to one command.
struct Outcome {
    Result<Value> result = Error("");
    bool transportFailed = false;  // the connection is unusable afterwards
    bool retryable = false;        // the server closed or reset it before answering
};

Outcome Execute(redisContext* c, const Options& options, const std::vector<std::string>& args);

// Several commands in one write, their replies read in order: one round trip. A transport failure
// fails the whole (its reply holds the error); a command's own error is its element's.
struct Outcomes {
    Result<std::vector<Result<Value>>> result = Error("");
    bool transportFailed = false;
    bool retryable = false;  // closed or reset before the first reply came
};

Outcomes ExecuteAll(redisContext* c, const Options& options,
                    const std::vector<std::vector<std::string>>& commands);

}  // namespace zv::redis
