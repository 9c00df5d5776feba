#pragma once
// What is kept of a message that matched nothing: enough to write the next command from, and
// nothing that names the person who sent it.
#include <cstddef>
#include <string>
#include <string_view>

namespace insights {

inline constexpr size_t kKeptCharacters = 200;
inline constexpr std::string_view kEmailMask = "[邮箱]";
inline constexpr std::string_view kPhoneMask = "[电话]";

// The text as kept: valid UTF-8 (a byte that starts no valid sequence becomes U+FFFD), runs of
// blanks and control characters as one space, trimmed; e-mail addresses and phone numbers
// masked (a phone number: digits joined by single blanks, hyphens, dots or brackets, 7 of them
// or more, a leading "+" included; a date such as 2024-05-01 is left as it is; full-width forms
// count too); then at most kKeptCharacters characters, a longer text ending in "…".
std::string KeptText(std::string_view text);

}  // namespace insights
