#include "app/middleware/jwt/jwt.hpp"

#include "app/common/response/response.hpp"
#include "app/services/common/jwtService/jwt_service.hpp"
#include "global/application.hpp"
#include "global/errors.hpp"
#include "global/lock.hpp"
#include "utils/str/str.hpp"

namespace jwt {
namespace {

// Room of the scheme word and its blank ("Bearer "); the bytes are not compared.
constexpr size_t kSchemeRoom = 7;

void Reject(zv::http::Context& c) {
    response::Fail(c, global::Errors.TokenError.ErrorCode, global::Errors.TokenError.ErrorMsg);
    c.Abort();
}

// Issues a successor into the answer headers and blacklists the presented token. One refresh
// at a time in the whole system: the lock is kept until it lapses, unless the lookup fails.
void Refresh(zv::http::Context& c, const std::string& guardName, const zv::jwt::Token& token,
             const jwtModel::Jwt& settings) {
    global::lock refreshLock{kRefreshLockName, utils::RandString(16),
                             settings.JwtBlacklistGracePeriod};
    if (!refreshLock.Get()) return;
    auto admin = jwtService::Tokens.GetAdminInfo(guardName, token.claims.Id);
    if (!admin) {
        global::Log().Error(admin.error().what());
        refreshLock.Release();
        return;
    }
    auto issued = jwtService::Tokens.CreateAdminToken(guardName, admin.value());
    if (!issued) return;
    c.Header("new-token", issued.value().tokenData.AccessToken);
    c.Header("new-expires-in", std::to_string(issued.value().tokenData.ExpiresIn));
    (void)jwtService::Tokens.JoinBlackList(token);
}

}  // namespace

zv::http::Handler AdminJwtAuth(std::string GuardName) {
    return [GuardName = std::move(GuardName)](zv::http::Context& c) {
        std::string value(c.GetHeader("Authorization"));
        if (value.empty()) value = c.Query("Authorization");
        if (value.size() < kSchemeRoom) return Reject(c);
        std::string tokenStr = value.substr(kSchemeRoom);
        const auto settings = global::App().Config.Jwt.load();
        const int64_t now = jwtService::NowSeconds();
        auto token = zv::jwt::Parse(tokenStr, settings->AdminSecret, now);
        if (!token) return Reject(c);
        if (jwtService::Tokens.IsInBlacklist(tokenStr)) return Reject(c);
        if (token.value().claims.Issuer != GuardName) return Reject(c);
        if (token.value().claims.ExpiresAt - now < settings->RefreshGracePeriod) {
            Refresh(c, GuardName, token.value(), *settings);
        }
        std::string id = token.value().claims.Id;
        c.Set(kTokenStrKey, std::move(tokenStr));
        c.Set(kTokenKey, std::move(token).value());
        c.Set(kIdKey, std::move(id));
        c.Next();
    };
}

std::string AdminId(const zv::http::Context& c) {
    const auto* id = c.GetAs<std::string>(kIdKey);
    return id ? *id : std::string();
}

const zv::jwt::Token* CurrentToken(const zv::http::Context& c) {
    return c.GetAs<zv::jwt::Token>(kTokenKey);
}

}  // namespace jwt
