/*
 * Guards administrators' endpoints by a signed token, in two stages. AdminTokenBeforeBody checks
 * the request head and returns a refusal or nothing; AdminJwtAuth checks again in the handler
 * chain, renews a token near its expiry and stores the token text, the parsed token and its ID in
 * the context for later handlers. Both look in the Authorization header first and then in the
 * query, and both refuse through Reject, so each failed check gives the client the same answer.
 */
#include "app/middleware/jwt/jwt.hpp"

#include "app/common/contextValues/context_values.hpp"
#include "app/common/response/envelope_shape.hpp"
#include "app/common/response/response.hpp"
#include "app/services/common/jwtService/jwt_service.hpp"
#include "app/services/common/jwtService/revocation_feed.hpp"
#include "app/services/common/loadedSettings/loaded_settings.hpp"
#include "global/application.hpp"
#include "global/errors.hpp"
#include "global/lock.hpp"
#include "utils/str/str.hpp"

namespace jwt {
namespace {

// Room of the scheme word and its blank ("Bearer "); the bytes are not compared.
constexpr size_t kSchemeRoom = 7;

// Abort only keeps later handlers from running; the caller must still return by itself.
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
    // Without the lock the request simply goes on with its present token, which has passed the
    // checks; a later request can renew it.
    if (!refreshLock.Get()) return;
    auto admin = common::jwtService::Tokens.GetAdminInfo(guardName, token.claims.Id);
    if (!admin) {
        global::Log().Error(admin.error().what());
        // Nothing was issued, so the lock is given back and the next request may try at once.
        refreshLock.Release();
        return;
    }
    auto issued = common::jwtService::Tokens.CreateAdminToken(guardName, admin.value());
    if (!issued) return;
    // Each failure above returns before this point, so the presented token is blacklisted only
    // once its successor is in the headers.
    c.Header("new-token", issued.value().tokenData.AccessToken);
    c.Header("new-expires-in", std::to_string(issued.value().tokenData.ExpiresIn));
    (void)common::jwtService::Tokens.JoinBlackList(token);
}

// The token in either place the guard reads it; its refusal.
void DescribeGuard(zv::http::Operation& op) {
    const std::string how =
        "An administrator's token from login_by_account, after a 7-byte scheme word (\"Bearer "
        "\"). Near its expiry the answer carries its successor in the headers new-token and "
        "new-expires-in.";
    // Two separate entries, because the guard accepts the token in either place.
    op.security.push_back({{.name = "adminToken",
                            .type = "http",
                            .scheme = "bearer",
                            .bearerFormat = "JWT",
                            .description = how}});
    op.security.push_back({{.name = "adminTokenInQuery",
                            .type = "apiKey",
                            .in = "query",
                            .parameter = "Authorization",
                            .description = "The same, when the Authorization header is absent."}});
    op.answers.push_back(response::FailureAnswer(
        "TokenFailure", global::Errors.TokenError.ErrorCode,
        "The token is missing, malformed, expired, revoked or of another guard."));
}

}  // namespace

std::function<std::optional<zv::http::Response>(const zv::http::Request&)> AdminTokenBeforeBody(
    std::string GuardName) {
    return [GuardName = std::move(GuardName)](
               const zv::http::Request& req) -> std::optional<zv::http::Response> {
        // A context of its own over the request gives access to the header and query lookups and
        // to Reject; only its response leaves this function.
        zv::http::Context c(req);
        std::string value(c.GetHeader("Authorization"));
        if (value.empty()) value = c.Query("Authorization");
        // substr throws when its start lies beyond the end, so shorter values must not reach it.
        // Exactly 7 bytes leave an empty token for Parse to judge.
        if (value.size() >= kSchemeRoom) {
            const auto settings = common::loadedSettings::Jwt().load();
            const int64_t now = common::jwtService::NowSeconds();
            // A view into value, which must therefore outlive the checks below.
            const std::string_view tokenStr = std::string_view(value).substr(kSchemeRoom);
            auto token = zv::jwt::Parse(tokenStr, settings->AdminSecret, now);
            // The claims may be read only after Parse succeeded, hence the order of the
            // conditions.
            if (token && token.value().claims.Issuer == GuardName &&
                !common::jwtService::RevokedHere(tokenStr, now)) {
                return std::nullopt;
            }
        }
        // A short value, a failed parse, another guard's token and a revoked one all end here.
        Reject(c);
        return std::move(c.Res());
    };
}

zv::http::Gate AdminJwtAuth(std::string GuardName) {
    return {[GuardName = std::move(GuardName)](zv::http::Context& c) {
                std::string value(c.GetHeader("Authorization"));
                if (value.empty()) value = c.Query("Authorization");
                // "Bearer" alone has 6 bytes and is refused; "Bearer abc" has 10 and leaves "abc".
                if (value.size() < kSchemeRoom) return Reject(c);
                std::string tokenStr = value.substr(kSchemeRoom);
                // Loaded once, so the secret and the grace periods used for this request come from
                // the same settings, even if others are put in place meanwhile.
                const auto settings = common::loadedSettings::Jwt().load();
                const int64_t now = common::jwtService::NowSeconds();
                auto token = zv::jwt::Parse(tokenStr, settings->AdminSecret, now);
                if (!token) return Reject(c);
                if (common::jwtService::Tokens.IsInBlacklist(tokenStr)) return Reject(c);
                if (token.value().claims.Issuer != GuardName) return Reject(c);
                // With a RefreshGracePeriod of 7200, a token with 3600 seconds left is renewed and
                // one with 7200 left is not. Whatever Refresh does, this request goes on with the
                // token it presented.
                if (token.value().claims.ExpiresAt - now < settings->RefreshGracePeriod) {
                    Refresh(c, GuardName, token.value(), *settings);
                }
                // Copied out before the token is moved into the context below; afterwards its
                // claims could no longer be relied on.
                std::string id = token.value().claims.Id;
                c.Set(contextValues::kTokenStrKey, std::move(tokenStr));
                c.Set(contextValues::kTokenKey, std::move(token).value());
                c.Set(contextValues::kIdKey, std::move(id));
                c.Next();
            },
            DescribeGuard};
}

}  // namespace jwt
