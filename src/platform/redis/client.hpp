#pragma once
// A Redis client safe for concurrent use: each command leases one pooled connection.
// Server error replies come back as zv::Error with the server's text unchanged.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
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
    // "host:port" of the master in use (the options' host without a locator); empty while the
    // Sentinels have named none.
    std::string MasterAddress() const;

    // Any command, arguments sent binary-safe.
    Result<Value> Command(const std::vector<std::string>& args);

    // The commands in one round trip; each element is that command's reply or its error. Not
    // repeated on a dropped connection once a reply came (the first commands may have run).
    Result<std::vector<Result<Value>>> Pipeline(
        const std::vector<std::vector<std::string>>& commands);

    // The command, and when the master has replicas, WAIT on the same connection for one of them
    // to hold it, at most `bound`. No replica in time is an error, although the command ran.
    // The number of replicas (INFO replication) is taken as known for a second.
    Result<Value> CommandOnReplica(const std::vector<std::string>& args,
                                   std::chrono::milliseconds bound);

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
    auto OnConnection(Run run) -> decltype(run(std::declval<Context&>()).result);

    Result<int64_t> Replicas();

    Pool pool_;
    std::mutex replicasMu_;
    std::optional<int64_t> replicas_;
    uint64_t replicasGeneration_ = 0;
    std::chrono::steady_clock::time_point replicasUntil_{};
};

}  // namespace zv::redis
