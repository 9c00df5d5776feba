#pragma once
// Guessing of administrator passwords is throttled in Redis, shared by every instance: per
// client address (any account) and per account name from one address. Neither count is ever
// kept across addresses, so failures from elsewhere never stop a sign-in from an address that
// has not failed. An attempt is counted before the password is checked, so parallel guesses
// cannot overrun a limit; only a wrong account or password keeps it: a success, or a failure of
// the database or of Redis, takes it back.
#include <cstdint>
#include <string>

namespace admin::adminService {

inline constexpr int64_t kLoginFailuresPerAccountAndAddress = 10;
inline constexpr int64_t kLoginFailuresPerAddress = 20;
inline constexpr int64_t kLoginFailureWindowSeconds = 15 * 60;

// One counted attempt; unless it ends as Failed or Succeeded it is taken back when it goes.
class LoginAttempt {
  public:
    LoginAttempt(const LoginAttempt&) = delete;
    LoginAttempt& operator=(const LoginAttempt&) = delete;
    LoginAttempt(LoginAttempt&& other) noexcept;
    ~LoginAttempt();

    // False when the address, or the account from this address, has no attempt left.
    bool Allowed() const { return allowed_; }
    // A wrong account or password: the attempt stays counted.
    void Failed() { settled_ = true; }
    // The password matched: the attempt is taken back and the account starts afresh from this
    // address.
    void Succeeded();

  private:
    friend class LoginThrottle;
    LoginAttempt(std::string pairKey, std::string addressKey, bool allowed, bool counted)
        : pairKey_(std::move(pairKey)),
          addressKey_(std::move(addressKey)),
          allowed_(allowed),
          settled_(!counted) {}
    void TakeBack(bool clearPair);

    std::string pairKey_;
    std::string addressKey_;
    bool allowed_ = true;
    bool settled_ = true;
};

class LoginThrottle {
  public:
    // Counts an attempt of account from address. A Redis failure lets it through uncounted.
    LoginAttempt Begin(const std::string& account, const std::string& address) const;

    std::string PairKey(const std::string& account, const std::string& address) const;
    std::string AddressKey(const std::string& address) const;
};

inline const LoginThrottle Throttle;

}  // namespace admin::adminService
