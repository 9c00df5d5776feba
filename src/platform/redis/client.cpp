#include "platform/redis/client.hpp"

#include "platform/core/request_deadline.hpp"
#include "platform/redis/errors.hpp"

namespace zv::redis {
namespace {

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

}  // namespace

// Runs `run` on a leased connection. A connection that sat idle may have been closed by the
// server (restart, idle timeout); one retry on a fresh connection hides that from the caller.
// Its reads and writes wait no longer than the running request has left.
template <class Run>
auto Client::OnConnection(Run run) -> decltype(run(nullptr).result) {
    const auto usual = pool_.options().commandTimeout;
    for (int attempt = 0;; ++attempt) {
        Result<Lease> lease = pool_.Acquire();
        if (!lease) return lease.error();
        const auto bound = zv::core::RequestDeadline::Cap(usual);
        if (bound.count() == 0 && usual.count() > 0) return Error(kNoTimeLeftText);
        ShorterTimeout shorter(lease.value().get(), usual, bound);
        auto out = run(lease.value().get());
        if (out.transportFailed) {
            bool again = out.retryable && lease.value().reused() && attempt == 0;
            pool_.DropIdle();
            if (again) continue;
        }
        return std::move(out.result);
    }
}

Result<Value> Client::Command(const std::vector<std::string>& args) {
    return OnConnection([&](redisContext* c) { return Execute(c, pool_.options(), args); });
}

Result<std::vector<Result<Value>>> Client::Pipeline(
    const std::vector<std::vector<std::string>>& commands) {
    if (commands.empty()) return std::vector<Result<Value>>{};
    return OnConnection([&](redisContext* c) { return ExecuteAll(c, pool_.options(), commands); });
}

Status Client::Ping() {
    return Command({"PING"}).status();
}

Result<std::optional<std::string>> Client::Get(const std::string& key) {
    Result<Value> r = Command({"GET", key});
    if (!r) return r.error();
    if (r.value().IsNil()) return std::optional<std::string>{};
    if (r.value().kind != Value::Kind::String) return Unexpected("GET", r.value());
    return std::optional<std::string>{std::move(r.value().text)};
}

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
    if (keys.empty()) return int64_t{0};
    std::vector<std::string> cmd{"DEL"};
    cmd.insert(cmd.end(), keys.begin(), keys.end());
    Result<Value> r = Command(cmd);
    if (!r) return r.error();
    return r.value().integer;
}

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
    if (r || !IsNoScript(r.error().what())) return r;
    return Command(ScriptCall("EVAL", script.Source(), keys, args));
}

Result<std::string> Client::ScriptLoad(const std::string& source) {
    Result<Value> r = Command({"SCRIPT", "LOAD", source});
    if (!r) return r.error();
    return std::move(r.value().text);
}

}  // namespace zv::redis
