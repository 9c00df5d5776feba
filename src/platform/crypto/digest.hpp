#pragma once
// Message digests and HMAC; results are raw bytes unless the name says hex.
#include <string>
#include <string_view>

namespace zv::crypto {

enum class HmacHash { Sha256, Sha384, Sha512, Sha1 };

std::string Md5(std::string_view data);
std::string Hmac(HmacHash hash, std::string_view key, std::string_view data);

// Comparison whose time does not depend on where the inputs differ (for MACs).
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// Lower-case hexadecimal of any bytes.
std::string HexEncode(std::string_view bytes);

}  // namespace zv::crypto
