#pragma once
// Base64 of RFC 4648 with "=" padding, in the standard and the URL-safe alphabet.
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace zv::crypto {

enum class Base64Alphabet { Standard, UrlSafe };

std::string Base64Encode(std::string_view data, Base64Alphabet alphabet = Base64Alphabet::Standard);

// Strict decoding: padding is required and nothing may follow it; line feeds and carriage
// returns are skipped. A failure names the offset of the offending input byte:
// "illegal base64 data at input byte N".
Result<std::string> Base64Decode(std::string_view text,
                                 Base64Alphabet alphabet = Base64Alphabet::Standard);

}  // namespace zv::crypto
