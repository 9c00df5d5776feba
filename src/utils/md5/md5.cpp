/*
 * Hex-encodes an unhashed prefix and an MD5 digest together.
 */
#include "utils/md5/md5.hpp"

#include "platform/crypto/digest.hpp"

namespace utils {

// A b of "a" puts "61" before the digest.
std::string MD5(std::string_view str, std::string_view b) {
    return zv::crypto::HexEncode(std::string(b) + zv::crypto::Md5(str));
}

}  // namespace utils
