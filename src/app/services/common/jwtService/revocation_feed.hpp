#pragma once
// How every instance learns of every blacklisting without asking Redis per request: each keeps a
// copy (RevokedTokens), loaded from the blacklist keys when Redis is connected and again whenever
// its subscription is made anew, and told of each new entry on a channel under the key prefix.
#include <cstdint>
#include <string_view>

#include "app/services/common/jwtService/revoked_tokens.hpp"
#include "platform/core/result.hpp"

namespace zv::redis {
class Client;
}

namespace common::jwtService {

// The name of a blacklist entry's key before the token's digest.
inline constexpr std::string_view kBlackListName = "jwt_black_list:";

// Whether the token counts as revoked by what this instance knows; never waits.
bool RevokedHere(std::string_view tokenStr, int64_t now);

// This instance learns the entry at once; the others through the channel.
void Announce(const Revocation& r);

// Loads the blacklist into the copy: every entry's time and remaining life.
zv::Status LoadRevocations(zv::redis::Client& client, int64_t now);

// Loads the blacklist, then follows the channel until StopFollowingRevocations (the clean-up).
// Run once Redis is connected; a failed load is logged and the subscription retries it.
void FollowRevocations();
void StopFollowingRevocations();

}  // namespace common::jwtService
