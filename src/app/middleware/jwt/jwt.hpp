#pragma once
// The administrators' token guard.
#include <functional>
#include <optional>
#include <string>

#include "platform/http/context.hpp"
#include "platform/http/route_doc.hpp"

namespace jwt {

// The lock that lets one request at a time in the whole system renew a token.
inline constexpr const char* kRefreshLockName = "refresh_token_lock";

// Lets a request through with a valid, unrevoked token of this guard (header or query parameter
// Authorization, after a 7-byte scheme room), renewing it near expiry into the headers new-token
// and new-expires-in; answers anything else with the token error.
zv::http::Gate AdminJwtAuth(std::string GuardName);

// The same check of signature, expiry, guard and blacklist on the request head alone, answering
// the same token error; the full guard still runs after. It runs on an I/O thread before the body
// is read, so the blacklist is this instance's copy, not Redis.
std::function<std::optional<zv::http::Response>(const zv::http::Request&)> AdminTokenBeforeBody(
    std::string GuardName);

}  // namespace jwt
