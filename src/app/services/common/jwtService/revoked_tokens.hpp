#pragma once
// This instance's copy of the token blacklist, for the checks that must not wait on Redis (the
// upload's head check runs on an I/O thread). Entries are keyed by the token's MD5, as the
// blacklist keys are, and follow the same rule: revoked once the grace period has passed since
// the blacklisting.
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace common::jwtService {

struct Revocation {
    std::string digest;     // MD5 of the token text, 32 lower-case hexadecimal digits
    int64_t joinedAt = 0;   // Unix seconds of the blacklisting
    int64_t expiresAt = 0;  // Unix seconds at which the entry lapses; 0: never
};

// "<digest> <joinedAt> <expiresAt>", as instances tell each other.
std::string RevocationMessage(const Revocation& r);
std::optional<Revocation> ParseRevocation(std::string_view text);

class RevokedTokens {
  public:
    // Learns an entry; when the token is known already, the earlier blacklisting wins. Now and
    // then the lapsed entries go on the way.
    void Add(const Revocation& r, int64_t now);
    // Whether the token counts as revoked at `now`.
    bool Refuses(const std::string& digest, int64_t now, int64_t gracePeriod) const;
    // Drops the entries that have lapsed.
    void Prune(int64_t now);
    size_t Size() const;

  private:
    void PruneLocked(int64_t now);

    struct Entry {
        int64_t joinedAt;
        int64_t expiresAt;
    };
    mutable std::shared_mutex mu_;
    std::unordered_map<std::string, Entry> entries_;
    int64_t prunedAt_ = 0;
};

}  // namespace common::jwtService
