/*
 * Counts requests in fixed windows that end when a Redis key expires. Create refuses a null client
 * and loads the script before it hands out a store; Take runs the script by its hash and turns the
 * reply into a WindowState. A window begins with a client's first request, not at a clock
 * boundary, and later requests do not prolong it.
 */
#include "app/middleware/rateLimiter/store.hpp"

#include <algorithm>
#include <chrono>

#include "platform/redis/client.hpp"
#include "platform/redis/errors.hpp"

namespace rateLimiter {
namespace {

// KEYS[1] the counter, ARGV[1] the period in milliseconds. The first request of a window (or a
// counter that somehow lost its expiry) starts the window; returns {count, remaining ms}.
const zv::redis::Script& Counter() {
    // INCR creates a missing key without an expiry, for which PTTL is negative. Setting the expiry
    // only then matters: renewing it on each request would keep a busy client's window from
    // ending.
    static const zv::redis::Script script(
        "local count = redis.call(\"INCR\", KEYS[1])\n"
        "local ttl = redis.call(\"PTTL\", KEYS[1])\n"
        "if ttl < 0 then\n"
        "    redis.call(\"PEXPIRE\", KEYS[1], ARGV[1])\n"
        "    ttl = tonumber(ARGV[1])\n"
        "end\n"
        "return {count, ttl}\n");
    return script;
}

int64_t NowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

const std::string& CountScript() {
    return Counter().Source();
}

zv::Result<std::shared_ptr<Store>> Store::Create(std::shared_ptr<zv::redis::Client> client,
                                                 std::string keyPrefix, Rate rate) {
    if (!client) return zv::Error("redis: no client");
    // make_shared needs a public constructor; the private tag type still limits who can call it.
    auto store = std::make_shared<Store>(Private{}, std::move(client), std::move(keyPrefix),
                                         std::move(rate));
    if (zv::Status s = store->LoadScripts(); !s.ok()) return s.error();
    return store;
}

zv::Status Store::LoadScripts() {
    auto sha = client_->ScriptLoad(Counter().Source());
    if (!sha) return sha.error();
    return {};
}

zv::Result<WindowState> Store::Take(const std::string& clientAddress) {
    const int64_t periodMs = static_cast<int64_t>(rate_.Period.count()) * 1000;
    const std::vector<std::string> keys{KeyOf(clientAddress)};
    const std::vector<std::string> args{std::to_string(periodMs)};
    auto r = client_->EvalSha(Counter().Sha(), keys, args);
    // A server that does not know the script has counted nothing, so running it again cannot count
    // the request twice. Other errors are returned without a second try.
    if (!r && zv::redis::IsNoScript(r.error().what())) {
        if (zv::Status s = LoadScripts(); !s.ok()) return s.error();
        r = client_->EvalSha(Counter().Sha(), keys, args);
    }
    if (!r) return r.error();
    const auto& v = r.value();
    // Checked before the elements are indexed below.
    if (v.kind != zv::redis::Value::Kind::Array || v.elements.size() != 2) {
        return zv::Error("redis: unexpected reply of the rate counter");
    }
    int64_t ttlMs = v.elements[1].integer;
    if (ttlMs < 0) ttlMs = periodMs;  // no expiry: one period from now

    WindowState state;
    state.count = v.elements[0].integer;
    state.limit = rate_.Limit;
    // With a limit of 600, a count of 603 gives 0, not -3.
    state.remaining = std::max<int64_t>(0, rate_.Limit - state.count);
    // Wall-clock time, cut to whole seconds: now 10000400 ms plus 59900 ms left gives 10060.
    state.resetUnixSeconds = (NowMillis() + ttlMs) / 1000;
    state.reached = state.count > rate_.Limit;
    return state;
}

}  // namespace rateLimiter
