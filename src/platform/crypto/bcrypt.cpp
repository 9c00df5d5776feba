/*
 * Hashes passwords with bcrypt and checks them by hashing again. The stored text carries its own
 * cost and salt, so verifying needs only that text and the password. Both paths run crypt_r on a
 * heap work area of their own, so calls do not share it.
 */
#include "platform/crypto/bcrypt.hpp"

#include <crypt.h>
#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace zv::crypto {
namespace {

// The work area is about 32 KB: too large for a worker's stack, and it must start zeroed.
std::unique_ptr<crypt_data> NewCryptData() {
    return std::make_unique<crypt_data>();
}

// crypt_r reads C strings and would stop at an embedded NUL, so text after it would not count
// towards the hash.
bool HasNul(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

// crypt_r reports failure by returning a text that starts with "*".
bool Failed(const char* out) {
    return out == nullptr || out[0] == '*';
}

}  // namespace

Result<std::string> BcryptHash(std::string_view password, int cost) {
    if (password.size() > kBcryptMaxPasswordBytes) {
        return Error("bcrypt: password length exceeds 72 bytes");
    }
    if (HasNul(password)) return Error("bcrypt: password contains a NUL byte");
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn("$2a$", static_cast<unsigned long>(cost), nullptr, 0, setting,
                         sizeof setting) == nullptr) {
        return Error(std::string("bcrypt: cannot make a salt: ") + std::strerror(errno));
    }
    auto data = NewCryptData();
    const std::string pwd(password);
    const char* out = crypt_r(pwd.c_str(), setting, data.get());
    if (Failed(out)) return Error(std::string("bcrypt: hashing failed: ") + std::strerror(errno));
    // Copied because out points into data, which is freed on return.
    return std::string(out);
}

bool BcryptVerify(std::string_view password, std::string_view hash) {
    if (HasNul(password) || HasNul(hash) || !hash.starts_with("$2")) return false;
    auto data = NewCryptData();
    const std::string pwd(password);
    const std::string setting(hash);
    // The stored hash serves as the setting: crypt_r takes cost and salt from its front and
    // ignores the digest behind them.
    const char* out = crypt_r(pwd.c_str(), setting.c_str(), data.get());
    // Equal length is required first, because CRYPTO_memcmp reads hash.size() bytes from both
    // sides.
    if (Failed(out) || std::strlen(out) != hash.size()) return false;
    return CRYPTO_memcmp(out, hash.data(), hash.size()) == 0;
}

}  // namespace zv::crypto
