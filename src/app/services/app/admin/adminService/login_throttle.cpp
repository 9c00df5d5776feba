#include "app/services/app/admin/adminService/login_throttle.hpp"

#include "global/application.hpp"
#include "global/redis_key.hpp"
#include "platform/redis/client.hpp"
#include "utils/md5/md5.hpp"

namespace adminService {
namespace {

// KEYS: account counter, address counter. ARGV: limit, window seconds. 1: counted; 0: refused.
const zv::redis::Script& BeginScript() {
    static const zv::redis::Script script(R"(
local limit = tonumber(ARGV[1])
for i = 1, 2 do
    if tonumber(redis.call("get", KEYS[i]) or "0") >= limit then return 0 end
end
for i = 1, 2 do
    if redis.call("incr", KEYS[i]) == 1 then redis.call("expire", KEYS[i], ARGV[2]) end
end
return 1
)");
    return script;
}

// KEYS: account counter, address counter. Only an existing counter is decremented, so a lapsed
// window never leaves a negative count without expiry behind.
const zv::redis::Script& SucceededScript() {
    static const zv::redis::Script script(R"(
if redis.call("exists", KEYS[1]) == 1 and tonumber(redis.call("get", KEYS[1])) > 0 then
    redis.call("decr", KEYS[1])
end
redis.call("del", KEYS[2])
return 1
)");
    return script;
}

// Account names compare without regard to ASCII case or trailing blanks in the database, so
// their counters do too.
std::string CanonicalAccount(std::string account) {
    while (!account.empty() && account.back() == ' ') account.pop_back();
    for (char& ch : account) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return account;
}

}  // namespace

std::string LoginThrottle::AccountKey(const std::string& account) const {
    return global::Key("login_failures:account:" + utils::MD5(CanonicalAccount(account)));
}

std::string LoginThrottle::AddressKey(const std::string& address) const {
    return global::Key("login_failures:ip:" + address);
}

bool LoginThrottle::Begin(const std::string& account, const std::string& address) const {
    auto client = global::App().Redis.load();
    if (!client) return true;
    auto r = client->Eval(
        BeginScript(), {AccountKey(account), AddressKey(address)},
        {std::to_string(kLoginFailureLimit), std::to_string(kLoginFailureWindowSeconds)});
    if (!r) {
        global::Log().Error("登录失败计数不可用", {zv::log::Err(r.error().what())});
        return true;
    }
    return r.value().integer == 1;
}

void LoginThrottle::Succeeded(const std::string& account, const std::string& address) const {
    auto client = global::App().Redis.load();
    if (!client) return;
    (void)client->Eval(SucceededScript(), {AccountKey(account), AddressKey(address)}, {});
}

}  // namespace adminService
