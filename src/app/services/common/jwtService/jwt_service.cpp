/*
 * Issues signed administrator tokens and revokes them through Redis. Sign-in passes the throttle,
 * then the account check, then signing; logout writes a blacklist entry keyed by the token's MD5,
 * with the time of blacklisting as its value, and announces a newly written entry to the in-memory
 * copy. The blacklist check asks Redis first and turns to that copy when the read fails. Signing
 * and the grace period use the published token settings, read afresh on each call.
 */
#include "app/services/common/jwtService/jwt_service.hpp"

#include <charconv>
#include <chrono>

#include "app/services/app/admin/adminService/admin_service.hpp"
#include "app/services/app/admin/adminService/login_throttle.hpp"
#include "app/services/common/jwtService/revocation_feed.hpp"
#include "app/services/common/loadedSettings/loaded_settings.hpp"
#include "configuration/deployment.hpp"
#include "global/application.hpp"
#include "global/redis_key.hpp"
#include "platform/metrics/metrics.hpp"
#include "platform/redis/client.hpp"
#include "utils/md5/md5.hpp"

namespace common::jwtService {
namespace {

zv::metrics::Counter& signInThrottled =
    zv::metrics::Default()
        .Counters("zv_signin_throttled_total", "Sign-ins refused by the failure throttle (429).")
        .With({});

// A signed decimal 64-bit integer with an optional sign, nothing else.
bool ParseInt64(const std::string& text, int64_t& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a minus but no plus, so a plus is skipped here; "+-5" must then be refused
    // by hand, or it would read as -5.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') return false;
    }
    auto [ptr, ec] = std::from_chars(first, last, out);
    // The whole text must be consumed: "12x" stops at the x and fails.
    return ec == std::errc() && ptr == last && first != last;
}

// SET NX with the entry's life; an entry already there is written again unchanged, so that the
// WAIT after it covers that entry too (a logout retried after one that could not be confirmed).
// 1: newly written.
constexpr const char* kJoinDurably = R"lua(
local life = tonumber(ARGV[2])
local set
if life > 0 then
  set = redis.call('SET', KEYS[1], ARGV[1], 'NX', 'EX', life)
else
  set = redis.call('SET', KEYS[1], ARGV[1], 'NX')
end
if set then return 1 end
redis.call('SET', KEYS[1], redis.call('GET', KEYS[1]), 'KEEPTTL')
return 0
)lua";

// Whether the entry was newly written.
zv::Result<bool> Join(zv::redis::Client& client, const std::string& key, int64_t now, int64_t life,
                      bool durable) {
    // Both paths store the time of blacklisting and leave an existing one in place, so
    // blacklisting a token again does not restart its grace period.
    if (!durable) return client.Set(key, std::to_string(now), life, true);
    const std::chrono::milliseconds bound(configuration::Env().RedisReplicaWaitMilliseconds);
    // The "1" is the number of keys: key becomes KEYS[1], now ARGV[1] and life ARGV[2].
    auto joined = client.CommandOnReplica(
        {"EVAL", kJoinDurably, "1", key, std::to_string(now), std::to_string(life)}, bound);
    if (!joined) return joined.error();
    // A 0 means that the entry was there before, which is a success with nothing new to announce,
    // not an error.
    return joined.value().integer == 1;
}

}  // namespace

int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const zv::json::Fields<TokenOutPut>& JsonOf(const TokenOutPut&) {
    static const auto fields = zv::json::Fields<TokenOutPut>()
                                   .Field("access_token", &TokenOutPut::AccessToken)
                                   .Field("expires_in", &TokenOutPut::ExpiresIn)
                                   .Field("token_type", &TokenOutPut::TokenType)
                                   .Field("author", &TokenOutPut::Author);
    return fields;
}

zv::Result<IssuedToken> TokenService::CreateAdminToken(const std::string& GuardName,
                                                       const JwtAdmin& admin) const {
    const auto settings = common::loadedSettings::Jwt().load();
    // Until the settings are loaded there is no secret: signing with an empty key would issue
    // tokens anyone can forge.
    if (settings->AdminSecret.empty()) return zv::Error("jwt参数尚未初始化，请稍后再试");
    zv::jwt::Claims claims;
    claims.ExpiresAt = NowSeconds() + settings->JwtTtl;
    claims.Id = admin.GetAdminID();
    claims.Issuer = GuardName;
    // A verifier whose clock is up to 1000 seconds behind still accepts the new token at once.
    claims.NotBefore = NowSeconds() - 1000;
    IssuedToken out;
    out.token = zv::jwt::SignHS256(claims, settings->AdminSecret);
    // Filled by position, so the order must match the fields of TokenOutPut. The second value is
    // the lifetime in seconds, not the time of expiry.
    out.tokenData = {out.token.Raw, settings->JwtTtl, "bearer", "zelvar"};
    return out;
}

std::string TokenService::getBlackListKey(const std::string& tokenStr) const {
    // LoadRevocations cuts this same prefix off the scanned keys to get the digest back, so both
    // must build it alike.
    return global::Key(std::string(kBlackListName) + utils::MD5(tokenStr));
}

zv::Status TokenService::JoinBlackList(const zv::jwt::Token& token, bool durable) const {
    const int64_t now = NowSeconds();
    auto client = global::App().Redis.load();
    if (!client) return zv::Error("redis: client is not connected");
    // A life of zero (or less, for a token without exp) keeps the entry without expiry.
    const int64_t life = token.claims.ExpiresAt - now;
    auto set = Join(*client, getBlackListKey(token.Raw), now, life, durable);
    if (!set) global::Log().Error("令牌加入黑名单失败", {zv::log::Err(set.error().what())});
    // A repeated blacklisting returns ok but is not announced. For a token with exp 5000
    // blacklisted at 4000, life is 1000 and the announced expiry 5000; without exp, life is
    // negative and the announced expiry is 0, meaning never.
    if (set && set.value()) {
        Announce({utils::MD5(token.Raw), now, life > 0 ? token.claims.ExpiresAt : 0});
    }
    return set.status();
}

bool TokenService::IsInBlacklist(const std::string& tokenStr) const {
    auto client = global::App().Redis.load();
    if (!client) return false;
    auto value = client->Get(getBlackListKey(tokenStr));
    // Redis unreachable (a failover under way): what this instance was told still counts.
    if (!value) return RevokedHere(tokenStr, NowSeconds());
    if (!value.value() || value.value()->empty()) return false;
    int64_t joinedAt = 0;
    if (!ParseInt64(*value.value(), joinedAt)) return false;
    // With a grace period of 10, an entry made at 1000 blocks from 1010 on; until then requests
    // that still carry the token pass.
    return NowSeconds() - joinedAt >= common::loadedSettings::Jwt().load()->JwtBlacklistGracePeriod;
}

response::Outcome<TokenOutPut> TokenService::SignIn(const adminRequest::Login& params,
                                                    contextValues::ClientAddress address) const {
    // Begin comes before the password check, so a throttled attempt does not reach the account
    // lookup.
    auto attempt = admin::adminService::Throttle.Begin(params.Account, address.value);
    if (!attempt.Allowed()) {
        signInThrottled.Add();
        return response::Refusal{429, "Limit exceeded"};
    }
    auto admin = admin::adminService::Service.LoginByAccount(params);
    if (!admin) {
        // Only wrong credentials are reported as a failed attempt; other errors go back to the
        // caller without counting here.
        if (admin::adminService::IsCredentialFailure(admin.error())) attempt.Failed();
        return admin.error();
    }
    // The credentials were right, so the attempt counts as a success even if signing fails below
    // because the settings are not loaded yet.
    attempt.Succeeded();
    auto issued = CreateAdminToken(kAppGuardName, admin.value());
    if (!issued) return issued.error();
    return std::move(issued.value().tokenData);
}

zv::Status TokenService::Logout(contextValues::CurrentToken token) const {
    // The caller gets one general text for each failure; the cause of a failed write is in the log
    // entry made by JoinBlackList.
    if (token.token == nullptr || !JoinBlackList(*token.token, true).ok())
        return zv::Error("登出失败");
    return std::nullopt;
}

zv::Result<adminModel::Admin> TokenService::GetAdminInfo(const std::string& GuardName,
                                                         const std::string& id) const {
    if (GuardName == kAppGuardName) return admin::adminService::Service.GetAdminInfo(id);
    return zv::Error("guard " + GuardName + " does not exist");
}

}  // namespace common::jwtService
