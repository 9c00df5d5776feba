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

namespace zv::core {
class SocketWait;
}

namespace zv::redis {

// A hiredis context on a non-blocking socket, with the wait on that socket: on a fiber a
// command parks it while Redis works, elsewhere the thread polls.
class Context {
  public:
    explicit Context(redisContext* c);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    redisContext* get() const { return context_; }
    redisContext* operator->() const { return context_; }
    zv::core::SocketWait& socket() { return *socket_; }

  private:
    redisContext* context_;
    std::unique_ptr<zv::core::SocketWait> socket_;  // goes before the context closes the socket
};
using ContextPtr = std::unique_ptr<Context>;

// Connects with the time bounds of the options and authenticates when a password is given.
// Errors: the transport's text, or the server's text of a refused AUTH unchanged.
Result<ContextPtr> Connect(const Options& options);

// What happened to one command.
struct Outcome {
    Result<Value> result = Error("");
    bool transportFailed = false;  // the connection is unusable afterwards
    bool retryable = false;        // the server closed or reset it before answering
};

// Each command's reads and writes end within options.commandTimeout, cut to what is left of the
// running request's time.
Outcome Execute(Context& c, const Options& options, const std::vector<std::string>& args);

// Several commands in one write, their replies read in order: one round trip. A transport failure
// fails the whole (its reply holds the error); a command's own error is its element's.
struct Outcomes {
    Result<std::vector<Result<Value>>> result = Error("");
    bool transportFailed = false;
    bool retryable = false;  // closed or reset before the first reply came
};

Outcomes ExecuteAll(Context& c, const Options& options,
                    const std::vector<std::vector<std::string>>& commands);

}  // namespace zv::redis
