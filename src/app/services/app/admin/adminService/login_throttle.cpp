/*
 * Keeps the login counters in Redis. Begin counts an attempt on two keys and returns a
 * LoginAttempt that owns this count; Succeeded or the destructor gives it back through TakeBack,
 * and Failed leaves it in place. Checking and counting happen inside one script, which Redis runs
 * as a unit, so instances cannot slip in between.
 */
#include "app/services/app/admin/adminService/login_throttle.hpp"

#include "global/application.hpp"
#include "global/redis_key.hpp"
#include "platform/redis/client.hpp"
#include "utils/md5/md5.hpp"

namespace admin::adminService {
namespace {

// KEYS: account-and-address counter, address counter. ARGV: their limits, window seconds.
// 1: counted; 0: refused.
const zv::redis::Script& BeginScript() {
    // Both limits are checked before either key is raised, so a refused attempt adds to neither.
    // With a limit of 10, a count of 9 passes and becomes 10, and the next attempt is refused. The
    // expiry is set only when a count becomes 1, so later attempts do not prolong the window.
    static const zv::redis::Script script(R"(
for i = 1, 2 do
    if tonumber(redis.call("get", KEYS[i]) or "0") >= tonumber(ARGV[i]) then return 0 end
end
for i = 1, 2 do
    if redis.call("incr", KEYS[i]) == 1 then redis.call("expire", KEYS[i], ARGV[3]) end
end
return 1
)");
    return script;
}

// KEYS: account-and-address counter, address counter. ARGV[1] "1": clear the first as well.
// Only a positive count is decremented (the expiry stays), so a lapsed window leaves nothing.
const zv::redis::Script& TakeBackScript() {
    // With counts of 4 and 7, a success deletes the first key and leaves 6 in the second; without
    // the flag they become 3 and 6.
    static const zv::redis::Script script(R"(
for i = 1, 2 do
    if tonumber(redis.call("get", KEYS[i]) or "0") > 0 then redis.call("decr", KEYS[i]) end
end
if ARGV[1] == "1" then redis.call("del", KEYS[1]) end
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

LoginAttempt::LoginAttempt(LoginAttempt&& other) noexcept
    : pairKey_(std::move(other.pairKey_)),
      addressKey_(std::move(other.addressKey_)),
      allowed_(other.allowed_),
      settled_(other.settled_) {
    // The moved-from object must count as settled, or both destructors would take the same attempt
    // back.
    other.settled_ = true;
}

LoginAttempt::~LoginAttempt() {
    if (!settled_) TakeBack(false);
}

void LoginAttempt::Succeeded() {
    if (!settled_) TakeBack(true);
}

void LoginAttempt::TakeBack(bool clearPair) {
    // Set before anything else, so the destructor does not take the attempt back again after
    // Succeeded.
    settled_ = true;
    auto client = global::App().Redis.load();
    if (!client) return;
    (void)client->Eval(TakeBackScript(), {pairKey_, addressKey_}, {clearPair ? "1" : "0"});
}

std::string LoginThrottle::PairKey(const std::string& account, const std::string& address) const {
    // Hashing the name gives a key part of fixed length, whatever characters were typed.
    return global::Key("login_failures:account:" + utils::MD5(CanonicalAccount(account)) +
                       ":ip:" + address);
}

std::string LoginThrottle::AddressKey(const std::string& address) const {
    return global::Key("login_failures:ip:" + address);
}

LoginAttempt LoginThrottle::Begin(const std::string& account, const std::string& address) const {
    std::string pair = PairKey(account, address);
    std::string addr = AddressKey(address);
    auto client = global::App().Redis.load();
    // Allowed but not counted: the attempt starts out settled, so nothing is taken back later.
    if (!client) return LoginAttempt(std::move(pair), std::move(addr), true, false);
    auto r = client->Eval(
        BeginScript(), {pair, addr},
        {std::to_string(kLoginFailuresPerAccountAndAddress),
         std::to_string(kLoginFailuresPerAddress), std::to_string(kLoginFailureWindowSeconds)});
    if (!r) {
        global::Log().Error("登录失败计数不可用", {zv::log::Err(r.error().what())});
        return LoginAttempt(std::move(pair), std::move(addr), true, false);
    }
    const bool counted = r.value().integer == 1;
    // A refused attempt was not counted either, so one value serves both flags.
    return LoginAttempt(std::move(pair), std::move(addr), counted, counted);
}

}  // namespace admin::adminService
