/*
 * Holds revocations in a map from token digest to blacklisting time and expiry, and converts them
 * to and from the one-line text that instances exchange. Lookups share the lock, while adding and
 * pruning take it alone. The caller passes in the time, and a lookup ignores lapsed entries
 * itself, so its answer does not depend on when they were last pruned.
 */
#include "app/services/common/jwtService/revoked_tokens.hpp"

#include <charconv>
#include <mutex>

namespace common::jwtService {
namespace {

// Lapsed entries are swept at most this often, on the way of an Add.
constexpr int64_t kPruneEverySeconds = 60;

// Upper-case digits are refused because the map compares digests as text.
bool IsDigest(std::string_view s) {
    if (s.size() != 32) return false;
    for (char ch : s) {
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    }
    return true;
}

bool ParseNumber(std::string_view s, int64_t& out) {
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size() && !s.empty();
}

// The expiry second itself counts as lapsed: an entry with expiresAt 100 is gone at 100.
bool Lapsed(int64_t expiresAt, int64_t now) {
    return expiresAt != 0 && expiresAt <= now;
}

}  // namespace

std::string RevocationMessage(const Revocation& r) {
    return r.digest + " " + std::to_string(r.joinedAt) + " " + std::to_string(r.expiresAt);
}

std::optional<Revocation> ParseRevocation(std::string_view text) {
    const size_t a = text.find(' ');
    // Without a first space b becomes npos too, so one test covers both.
    const size_t b = a == std::string_view::npos ? a : text.find(' ', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    Revocation r;
    if (!IsDigest(text.substr(0, a))) return std::nullopt;
    r.digest = text.substr(0, a);
    if (!ParseNumber(text.substr(a + 1, b - a - 1), r.joinedAt)) return std::nullopt;
    // Everything after the second space must be one number, so a fourth field fails.
    if (!ParseNumber(text.substr(b + 1), r.expiresAt) || r.expiresAt < 0) return std::nullopt;
    return r;
}

void RevokedTokens::Add(const Revocation& r, int64_t now) {
    std::unique_lock lk(mu_);
    auto [it, added] = entries_.try_emplace(r.digest, Entry{r.joinedAt, r.expiresAt});
    // An earlier time replaces the whole entry, expiry included: with 100 known, 90 replaces it
    // and 110 is ignored.
    if (!added && r.joinedAt < it->second.joinedAt) it->second = Entry{r.joinedAt, r.expiresAt};
    if (now - prunedAt_ >= kPruneEverySeconds) PruneLocked(now);
}

bool RevokedTokens::Refuses(const std::string& digest, int64_t now, int64_t gracePeriod) const {
    std::shared_lock lk(mu_);
    auto it = entries_.find(digest);
    if (it == entries_.end() || Lapsed(it->second.expiresAt, now)) return false;
    return now - it->second.joinedAt >= gracePeriod;
}

void RevokedTokens::Prune(int64_t now) {
    std::unique_lock lk(mu_);
    PruneLocked(now);
}

// The caller must hold mu_ exclusively; locking it again here would deadlock.
void RevokedTokens::PruneLocked(int64_t now) {
    prunedAt_ = now;
    std::erase_if(entries_, [now](const auto& e) { return Lapsed(e.second.expiresAt, now); });
}

size_t RevokedTokens::Size() const {
    std::shared_lock lk(mu_);
    return entries_.size();
}

}  // namespace common::jwtService
