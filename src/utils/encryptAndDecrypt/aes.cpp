/*
 * Encrypts short texts with AES-CBC under the configured key and writes them as URL-safe Base64.
 * EncryptByAes pads, encrypts and encodes in that order, and DecryptByAes undoes the steps in
 * reverse. The key is checked before the IV is cut from it, and an error from one step ends the
 * chain.
 */
#include "platform/crypto/aes.hpp"
#include "configuration/deployment.hpp"
#include "platform/crypto/base64.hpp"
#include "utils/encryptAndDecrypt/encrypt_and_decrypt.hpp"

namespace encryptAndDecrypt {
namespace {

constexpr const char* kBadCipherText = "加解密字符串错误！";

// The IV is the key's first block, the same for every message.
std::string_view Iv(std::string_view key) {
    return key.substr(0, zv::crypto::kAesBlockSize);
}

}  // namespace

std::string pkcs7Padding(std::string_view data, size_t blockSize) {
    // The pad is 1 to blockSize, never 0, so there is a count byte to read back. With blocks of
    // 16, 5 bytes gain 11 bytes of value 11, and 16 bytes gain a whole block of value 16.
    // blockSize must be above 0 and fit in one byte.
    const size_t pad = blockSize - data.size() % blockSize;
    std::string out(data);
    out.append(pad, static_cast<char>(pad));
    return out;
}

zv::Result<std::string> pkcs7UnPadding(std::string_view data) {
    // Only the count in the last byte is trusted; the other padding bytes are not checked.
    if (data.empty()) return zv::Error(kBadCipherText);
    // Without the cast, a byte from 128 up would be negative where char is signed and turn into a
    // huge size_t.
    const size_t pad = static_cast<unsigned char>(data.back());
    if (pad > data.size()) return zv::Error(kBadCipherText);
    return std::string(data.substr(0, data.size() - pad));
}

zv::Result<std::string> aesEncrypt(std::string_view data, std::string_view key) {
    if (auto bad = zv::crypto::CheckAesKey(key); !bad.ok()) return bad.error();
    return zv::crypto::AesCbcEncrypt(key, Iv(key), pkcs7Padding(data, zv::crypto::kAesBlockSize));
}

zv::Result<std::string> aesDecrypt(std::string_view data, std::string_view key) {
    if (auto bad = zv::crypto::CheckAesKey(key); !bad.ok()) return bad.error();
    // Padding makes even an empty text one full block, so aesEncrypt cannot have produced an empty
    // or uneven ciphertext.
    if (data.empty() || data.size() % zv::crypto::kAesBlockSize != 0) {
        return zv::Error(kBadCipherText);
    }
    auto plain = zv::crypto::AesCbcDecrypt(key, Iv(key), data);
    if (!plain) return plain.error();
    return pkcs7UnPadding(plain.value());
}

zv::Result<std::string> EncryptByAes(std::string_view str) {
    if (str.empty()) return std::string();
    auto cipher = aesEncrypt(str, configuration::AesKey());
    if (!cipher) return cipher.error();
    return zv::crypto::Base64Encode(cipher.value(), zv::crypto::Base64Alphabet::UrlSafe);
}

zv::Result<std::string> DecryptByAes(std::string_view str) {
    if (str.empty()) return std::string();
    auto data = zv::crypto::Base64Decode(str, zv::crypto::Base64Alphabet::UrlSafe);
    if (!data) return data.error();
    return aesDecrypt(data.value(), configuration::AesKey());
}

}  // namespace encryptAndDecrypt
