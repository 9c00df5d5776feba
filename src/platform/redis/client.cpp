/*
 * Sends Redis commands over pooled connections and turns the replies into typed results. The typed
 * methods build a list of words and go through Command, or through Pipeline for several at once;
 * both end in OnConnection, which leases a connection, runs the exchange and decides whether to
 * try again. With a locator configured, failures and READONLY answers also invalidate the known
 * master. The only state kept here between calls is the replica count, guarded by its own mutex.
 */
#include "platform/redis/client.hpp"

#include <type_traits>

#include "platform/core/request_deadline.hpp"
#include "platform/redis/errors.hpp"
#include "platform/redis/master_locator.hpp"
#include "platform/redis/sentinel.hpp"

namespace zv::redis {
namespace {

// The number of keys tells the server where the keys end and the arguments begin: one key k and
// the arguments a and b give verb, first, "1", k, a, b.
std::vector<std::string> ScriptCall(const char* verb, const std::string& first,
                                    const std::vector<std::string>& keys,
                                    const std::vector<std::string>& args) {
    std::vector<std::string> cmd{verb, first, std::to_string(keys.size())};
    cmd.insert(cmd.end(), keys.begin(), keys.end());
    cmd.insert(cmd.end(), args.begin(), args.end());
    return cmd;
}

Error Unexpected(const std::string& command, const Value& v) {
    return Error("redis: unexpected reply to " + command + " (kind " +
                 std::to_string(static_cast<int>(v.kind)) + ")");
}

bool ReadOnly(const Result<Value>& r) {
    return !r && IsReadOnly(r.error().what());
}

// One refused command marks the whole pipeline. A pipeline that failed as a whole holds no answers
// to look at and counts as not read-only.
bool ReadOnly(const Result<std::vector<Result<Value>>>& r) {
    if (!r) return false;
    for (const auto& one : r.value())
        if (ReadOnly(one)) return true;
    return false;
}

// How long the number of replicas is taken as known.
constexpr std::chrono::seconds kReplicasKnownFor{1};

}  // namespace

// Runs `run` on a leased connection. A connection that sat idle may have been closed by the
// server (restart, idle timeout); one retry on a fresh connection hides that from the caller.
// So is a READONLY answer to a lone command, which ran nothing: the master has moved, and the
// command goes once to wherever the Sentinels now say. Its reads and writes wait no longer than
// the running request has left.
template <class Run>
auto Client::OnConnection(Run run) -> decltype(run(std::declval<Context&>()).result) {
    const auto usual = pool_.options().commandTimeout;
    // Both ways to go round again require attempt 0, so run is called at most twice.
    for (int attempt = 0;; ++attempt) {
        Result<Lease> lease = pool_.Acquire();
        if (!lease) return lease.error();
        const auto bound = zv::core::RequestDeadline::Cap(usual);
        // A bound of zero means that the request's time is used up only when the configured
        // timeout is above zero.
        if (bound.count() == 0 && usual.count() > 0) return Error(kNoTimeLeftText);
        auto out = run(lease.value().get());
        const auto& locator = pool_.options().locator;
        if (out.transportFailed) {
            bool again = out.retryable && lease.value().reused() && attempt == 0;
            // This passes the generation the lease was made under, not the locator's present one,
            // which may already be newer.
            if (locator) locator->Invalidate(lease.value().generation());
            // Other idle connections may have died in the same way, and the retry must not pick up
            // one of them.
            pool_.DropIdle();
            if (again) continue;
        } else if (locator && ReadOnly(out.result)) {
            locator->Invalidate(lease.value().generation());
            // A pipeline's earlier commands may have run: it is not sent again.
            constexpr bool lone = std::is_same_v<decltype(out.result), Result<Value>>;
            if (lone && attempt == 0) continue;
        }
        return std::move(out.result);
    }
}

Result<Value> Client::Command(const std::vector<std::string>& args) {
    return OnConnection([&](Context& c) { return Execute(c, pool_.options(), args); });
}

Result<std::vector<Result<Value>>> Client::Pipeline(
    const std::vector<std::vector<std::string>>& commands) {
    if (commands.empty()) return std::vector<Result<Value>>{};
    return OnConnection([&](Context& c) { return ExecuteAll(c, pool_.options(), commands); });
}

std::string Client::MasterAddress() const {
    const auto& locator = pool_.options().locator;
    return locator ? locator->Known() : pool_.options().Address();
}

// Answers from a count at most a second old that was taken under the same locator generation, and
// otherwise asks the master. The mutex is not held during the command, so several callers that
// meet an expired count may each send INFO.
Result<int64_t> Client::Replicas() {
    const auto& locator = pool_.options().locator;
    // Generation and time are read before INFO is sent. If the generation changes meanwhile, the
    // count is stored under the old one and the next call asks again.
    const uint64_t generation = locator ? locator->Generation() : 0;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lk(replicasMu_);
        if (replicas_ && replicasGeneration_ == generation && now < replicasUntil_)
            return *replicas_;
    }
    Result<Value> info = Command({"INFO", "replication"});
    if (!info) return info.error();
    auto n = ConnectedReplicas(info.value().text);
    if (!n) return Error("redis: INFO replication names no connected_slaves");
    std::lock_guard lk(replicasMu_);
    replicas_ = *n;
    replicasGeneration_ = generation;
    replicasUntil_ = now + kReplicasKnownFor;
    return *n;
}

// Succeeds once at least one replica has acknowledged the write, and returns the reply to the
// write itself. With no replicas connected it is a plain Command. An error from the WAIT step does
// not undo the write, which the master may already hold. bound must be above zero, because WAIT
// takes 0 as no time limit.
Result<Value> Client::CommandOnReplica(const std::vector<std::string>& args,
                                       std::chrono::milliseconds bound) {
    Result<int64_t> replicas = Replicas();
    if (!replicas) return replicas.error();
    if (replicas.value() == 0) return Command(args);
    // WAIT counts the replicas holding this connection's writes: both go on one connection.
    auto replies = Pipeline({args, {"WAIT", "1", std::to_string(bound.count())}});
    if (!replies) return replies.error();
    auto& written = replies.value()[0];
    const auto& waited = replies.value()[1];
    // The write's own error comes first; the WAIT count says nothing about a write that was
    // refused.
    if (!written) return written;
    if (!waited) return waited.error();
    if (waited.value().kind != Value::Kind::Integer || waited.value().integer < 1) {
        return Error("redis " + MasterAddress() + ": no replica acknowledged the write within " +
                     std::to_string(bound.count()) + " ms");
    }
    return std::move(written);
}

Status Client::Ping() {
    return Command({"PING"}).status();
}

Result<std::optional<std::string>> Client::Get(const std::string& key) {
    Result<Value> r = Command({"GET", key});
    if (!r) return r.error();
    // A missing key gives an empty optional, a key that holds "" gives an empty string.
    if (r.value().IsNil()) return std::optional<std::string>{};
    if (r.value().kind != Value::Kind::String) return Unexpected("GET", r.value());
    return std::optional<std::string>{std::move(r.value().text)};
}

// An expiry of 60 with onlyIfAbsent sends SET key value EX 60 NX. With zero or less no EX is sent,
// and a plain SET also removes an expiry the key had. False means that NX found the key present.
Result<bool> Client::Set(const std::string& key, const std::string& value, int64_t expireSeconds,
                         bool onlyIfAbsent) {
    std::vector<std::string> cmd{"SET", key, value};
    if (expireSeconds > 0) {
        cmd.emplace_back("EX");
        cmd.push_back(std::to_string(expireSeconds));
    }
    if (onlyIfAbsent) cmd.emplace_back("NX");
    Result<Value> r = Command(cmd);
    if (!r) return r.error();
    return !r.value().IsNil();  // NX that found the key answers nil
}

Result<int64_t> Client::Del(const std::vector<std::string>& keys) {
    // DEL without a key is an error on the server, so an empty list is answered here. Otherwise
    // the result counts the keys that existed, which can be fewer than were passed.
    if (keys.empty()) return int64_t{0};
    std::vector<std::string> cmd{"DEL"};
    cmd.insert(cmd.end(), keys.begin(), keys.end());
    Result<Value> r = Command(cmd);
    if (!r) return r.error();
    return r.value().integer;
}

// Follows the server's cursor from "0" until it returns to "0". A batch may be empty before the
// end, so the loop tests the cursor and not the keys. count is a hint for the work per step, not a
// limit, and a key may appear twice in the result.
Result<std::vector<std::string>> Client::Scan(const std::string& match, int64_t count) {
    std::vector<std::string> keys;
    std::string cursor = "0";
    do {
        Result<Value> r = Command({"SCAN", cursor, "MATCH", match, "COUNT", std::to_string(count)});
        if (!r) return r.error();
        const Value& v = r.value();
        if (v.kind != Value::Kind::Array || v.elements.size() != 2 ||
            v.elements[1].kind != Value::Kind::Array) {
            return Unexpected("SCAN", v);
        }
        cursor = v.elements[0].text;
        for (const Value& k : v.elements[1].elements) keys.push_back(k.text);
    } while (cursor != "0");
    return keys;
}

Result<Value> Client::EvalSha(const std::string& sha, const std::vector<std::string>& keys,
                              const std::vector<std::string>& args) {
    return Command(ScriptCall("EVALSHA", sha, keys, args));
}

Result<Value> Client::Eval(const Script& script, const std::vector<std::string>& keys,
                           const std::vector<std::string>& args) {
    Result<Value> r = EvalSha(script.Sha(), keys, args);
    // NOSCRIPT means that the server does not know the digest and ran nothing, so sending the
    // source cannot run the script twice. EVAL also caches it, which lets the next EVALSHA
    // succeed. Other errors are returned as they are.
    if (r || !IsNoScript(r.error().what())) return r;
    return Command(ScriptCall("EVAL", script.Source(), keys, args));
}

Result<std::string> Client::ScriptLoad(const std::string& source) {
    Result<Value> r = Command({"SCRIPT", "LOAD", source});
    if (!r) return r.error();
    // The reply is the script's SHA1 digest, the value EvalSha takes.
    return std::move(r.value().text);
}

}  // namespace zv::redis
