#pragma once
#include <string>
#include <string_view>

namespace utils {

// The bcrypt hash at cost 4, or the empty text after an error line on standard error (a
// password over 72 bytes).
std::string BcryptMake(std::string_view pwd);

// True when the password matches the stored bcrypt hash.
bool BcryptCheck(std::string_view pwd, std::string_view hash);

}  // namespace utils
