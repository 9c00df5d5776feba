#pragma once
// Failed logins are counted per account name and per client address in Redis, so that every
// instance sharing the database counts together. Once either count reaches the limit, logins
// for that account or from that address are refused until the window that began with its first
// failure ends. An attempt is counted before the password is checked, so parallel guesses
// cannot overrun the limit; a success takes its own attempt back and clears its own address.
#include <cstdint>
#include <string>

namespace adminService {

inline constexpr int64_t kLoginFailureLimit = 10;
inline constexpr int64_t kLoginFailureWindowSeconds = 15 * 60;

class LoginThrottle {
  public:
    // False when the account or the address has no attempt left; otherwise the attempt is
    // counted. A Redis failure lets the attempt through uncounted.
    bool Begin(const std::string& account, const std::string& address) const;
    // The attempt succeeded: it no longer counts for the account and the address starts afresh.
    void Succeeded(const std::string& account, const std::string& address) const;

    std::string AccountKey(const std::string& account) const;
    std::string AddressKey(const std::string& address) const;
};

inline const LoginThrottle Throttle;

}  // namespace adminService
