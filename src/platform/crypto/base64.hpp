#pragma once
// Base64 of RFC 4648 with "=" padding, in the standard and the URL-safe alphabet.
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace zv::crypto {

enum class Base64Alphabet { Standard, UrlSafe };
// Unpadded is the raw form that signed tokens use.
enum class Base64Padding { Padded, Unpadded };

std::string Base64Encode(std::string_view data, Base64Alphabet alphabet = Base64Alphabet::Standard,
                         Base64Padding padding = Base64Padding::Padded);

// Strict decoding: padding is required (or, unpadded, refused) and nothing may follow it; line
// feeds and carriage returns are skipped. A failure names the offset of the offending input
// byte: "illegal base64 data at input byte N".
Result<std::string> Base64Decode(std::string_view text,
                                 Base64Alphabet alphabet = Base64Alphabet::Standard,
                                 Base64Padding padding = Base64Padding::Padded);

}  // namespace zv::crypto
