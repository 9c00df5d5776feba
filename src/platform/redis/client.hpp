#pragma once
// A Redis client safe for concurrent use: each command leases one pooled connection.
// Server error replies come back as zv::Error with the server's text unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/redis/options.hpp"
#include "platform/redis/pool.hpp"
#include "platform/redis/script.hpp"
#include "platform/redis/value.hpp"

namespace zv::redis {

class Client {
  public:
    explicit Client(Options options) : pool_(std::move(options)) {}
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    const Options& options() const { return pool_.options(); }
    zv::core::PoolStats PoolUsage() { return pool_.Stats(); }

    // Any command, arguments sent binary-safe.
    Result<Value> Command(const std::vector<std::string>& args);

    // The commands in one round trip; each element is that command's reply or its error. Not
    // repeated on a dropped connection once a reply came (the first commands may have run).
    Result<std::vector<Result<Value>>> Pipeline(
        const std::vector<std::vector<std::string>>& commands);

    Status Ping();
    // nullopt when the key does not exist.
    Result<std::optional<std::string>> Get(const std::string& key);
    // expireSeconds 0 (or less): no expiry. onlyIfAbsent: SET ... NX. True when the key was set.
    Result<bool> Set(const std::string& key, const std::string& value, int64_t expireSeconds = 0,
                     bool onlyIfAbsent = false);
    // Number of keys removed; an empty list sends nothing.
    Result<int64_t> Del(const std::vector<std::string>& keys);
    // Walks SCAN from cursor 0 until the server gives 0 again; every key returned, in order
    // (a key may repeat when the key space changes during the walk).
    Result<std::vector<std::string>> Scan(const std::string& match, int64_t count);

    // EVALSHA by the script's digest; when the server does not hold it, EVAL in full.
    Result<Value> Eval(const Script& script, const std::vector<std::string>& keys,
                       const std::vector<std::string>& args);
    Result<Value> EvalSha(const std::string& sha, const std::vector<std::string>& keys,
                          const std::vector<std::string>& args);
    // The digest the server gives back.
    Result<std::string> ScriptLoad(const std::string& source);

    // Closes idle connections; later commands fail with "redis: client is closed".
    void Close() { pool_.Close(); }

  private:
    template <class Run>
    auto OnConnection(Run run) -> decltype(run(nullptr).result);

    Pool pool_;
};

}  // namespace zv::redis
