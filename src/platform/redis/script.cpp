/*
 * Turns a script's text into the lower-case hex digest it is known by, once, when the Script is
 * built.
 */
#include "platform/redis/script.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace zv::redis {

std::string Sha1Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr) != 1) {
        throw std::runtime_error("SHA-1 digest failed");
    }
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0f];
    }
    return out;
}

// source_ is declared before sha_, so the digest reads the member already filled, not the
// moved-from argument.
Script::Script(std::string source) : source_(std::move(source)), sha_(Sha1Hex(source_)) {}

}  // namespace zv::redis
