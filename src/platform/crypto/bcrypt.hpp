#pragma once
// bcrypt password hashes through libcrypt.
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace zv::crypto {

// bcrypt reads at most this many bytes of a password.
inline constexpr size_t kBcryptMaxPasswordBytes = 72;

// A "$2a$" hash at the given cost (4 to 31). Longer passwords are refused rather than silently
// cut, and so are passwords holding a NUL byte, which the C interface cannot carry.
Result<std::string> BcryptHash(std::string_view password, int cost);

// True when the password matches a "$2a$", "$2b$" or "$2y$" hash.
bool BcryptVerify(std::string_view password, std::string_view hash);

}  // namespace zv::crypto
