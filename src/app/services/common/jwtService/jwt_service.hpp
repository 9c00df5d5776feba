#pragma once
// The token operations of the package jwtService: issue, blacklist and account lookup for the
// administrators' tokens. (The settings loader SetJwt is the package's other service, on the
// administrators' side.)
#include <cstdint>
#include <string>

#include "app/common/contextValues/context_values.hpp"
#include "app/common/request/adminRequest/admin_request.hpp"
#include "app/common/response/outcome.hpp"
#include "app/models/adminModel/admin_model.hpp"
#include "platform/core/result.hpp"
#include "platform/json/fields.hpp"
#include "platform/jwt/token.hpp"

namespace common::jwtService {

// The one guard name of the system.
inline constexpr const char* kAppGuardName = "app";

// What a token can be issued for: a record that gives its id through GetAdminID.
using JwtAdmin = adminModel::Admin;

struct TokenOutPut {
    std::string AccessToken;
    int64_t ExpiresIn = 0;
    std::string TokenType;
    std::string Author;
};
const zv::json::Fields<TokenOutPut>& JsonOf(const TokenOutPut&);

struct IssuedToken {
    TokenOutPut tokenData;
    zv::jwt::Token token;  // the record that was signed
};

class TokenService {
  public:
    // A token for the account under admin_secret with exp, jti, iss and nbf (issue time - 1000).
    zv::Result<IssuedToken> CreateAdminToken(const std::string& GuardName,
                                             const JwtAdmin& admin) const;

    // Writes the blacklist entry (only if absent) for the token's remaining life. Durable: while
    // the Redis master has replicas, fails unless one of them holds the entry within
    // ZV_REDIS_REPLICA_WAIT_MS (a failover would otherwise lose it).
    zv::Status JoinBlackList(const zv::jwt::Token& token, bool durable = false) const;

    // True once the entry is older than the blacklist grace period; a missing or unreadable
    // entry (or a Redis failure) does not block.
    bool IsInBlacklist(const std::string& tokenStr) const;

    // The account behind a token id for a guard; other guard names do not exist.
    zv::Result<adminModel::Admin> GetAdminInfo(const std::string& GuardName,
                                               const std::string& id) const;

    // prefix_jwt_black_list:<md5 of the token text>
    std::string getBlackListKey(const std::string& tokenStr) const;

    // Checks account and password under the sign-in throttle of the client's address and
    // issues a token; a throttled address or account is refused as the rate limiter refuses.
    response::Outcome<TokenOutPut> SignIn(const adminRequest::Login& params,
                                          contextValues::ClientAddress address) const;
    // Blacklists the token the request came with.
    zv::Status Logout(contextValues::CurrentToken token) const;
};

inline const TokenService Tokens;

// Unix seconds now.
int64_t NowSeconds();

}  // namespace common::jwtService
