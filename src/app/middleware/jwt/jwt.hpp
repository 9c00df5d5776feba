#pragma once
// The administrators' token guard.
#include <string>

#include "platform/http/context.hpp"

namespace jwt {

// The lock that lets one request at a time in the whole system renew a token.
inline constexpr const char* kRefreshLockName = "refresh_token_lock";

// Lets a request through with a valid, unrevoked token of this guard (header or query parameter
// Authorization, after a 7-byte scheme room), renewing it near expiry into the headers new-token
// and new-expires-in; answers anything else with the token error.
zv::http::Handler AdminJwtAuth(std::string GuardName);

}  // namespace jwt
