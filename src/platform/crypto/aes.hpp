#pragma once
// Raw AES-CBC over whole blocks; padding is the caller's business.
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace zv::crypto {

inline constexpr size_t kAesBlockSize = 16;

// Refuses keys that are not 16, 24 or 32 bytes long.
Status CheckAesKey(std::string_view key);

// The key length (16, 24 or 32 bytes) picks AES-128, -192 or -256; the IV must be 16 bytes and
// the data a whole number of blocks.
Result<std::string> AesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data);
Result<std::string> AesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data);

}  // namespace zv::crypto
