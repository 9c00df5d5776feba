#pragma once
// The administrators' token guard.
#include <string>

#include "platform/http/context.hpp"
#include "platform/jwt/token.hpp"

namespace jwt {

// Request-context keys the guard fills for the handlers behind it.
inline constexpr const char* kTokenStrKey = "tokenStr";  // std::string, the token text
inline constexpr const char* kTokenKey = "token";        // zv::jwt::Token
inline constexpr const char* kIdKey = "id";              // std::string, the administrator id

// The lock that lets one request at a time in the whole system renew a token.
inline constexpr const char* kRefreshLockName = "refresh_token_lock";

// Lets a request through with a valid, unrevoked token of this guard (header or query parameter
// Authorization, after a 7-byte scheme room), renewing it near expiry into the headers new-token
// and new-expires-in; answers anything else with the token error.
zv::http::Handler AdminJwtAuth(std::string GuardName);

// The administrator id the guard stored; empty outside the guard.
std::string AdminId(const zv::http::Context& c);
// The token the guard stored; null outside the guard.
const zv::jwt::Token* CurrentToken(const zv::http::Context& c);

}  // namespace jwt
