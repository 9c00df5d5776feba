/*
 * Computes MD5 digests and HMACs through OpenSSL, compares byte strings in constant time and
 * renders bytes as hexadecimal. Digest failures are thrown as runtime_error rather than returned,
 * so the functions can hand back plain strings. The functions do not depend on each other and keep
 * no changing state between calls.
 */
#include "platform/crypto/digest.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

#include "platform/crypto/openssl_error.hpp"

namespace zv::crypto {
namespace {

const EVP_MD* Md(HmacHash hash) {
    switch (hash) {
        case HmacHash::Sha384:
            return EVP_sha384();
        case HmacHash::Sha512:
            return EVP_sha512();
        case HmacHash::Sha1:
            return EVP_sha1();
        case HmacHash::Sha256:
            break;
    }
    // Reached for Sha256 and for a value outside the enumeration.
    return EVP_sha256();
}

}  // namespace

std::string Md5(std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Only fails when the library itself is broken.
    if (EVP_Digest(data.data(), data.size(), out, &size, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error(TakeOpenSslError("MD5 failed"));
    }
    return std::string(reinterpret_cast<const char*>(out), size);
}

std::string Hmac(HmacHash hash, std::string_view key, std::string_view data) {
    // Large enough for the longest digest; size then gives the real length, 20 bytes for SHA-1 and
    // 64 for SHA-512.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A zero-length key still needs a valid pointer.
    static const unsigned char kEmpty = 0;
    const void* k = key.empty() ? static_cast<const void*>(&kEmpty) : key.data();
    if (HMAC(Md(hash), k, static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(data.data()), data.size(), out,
             &size) == nullptr) {
        throw std::runtime_error(TakeOpenSslError("HMAC failed"));
    }
    return std::string(reinterpret_cast<const char*>(out), size);
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    // The length check comes first, because CRYPTO_memcmp reads a.size() bytes from both inputs.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string HexEncode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, so that the shift yields 0 to 15 for bytes above 0x7f too: 0xaf becomes "af".
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

}  // namespace zv::crypto
