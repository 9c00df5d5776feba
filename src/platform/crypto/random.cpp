/*
 * Fills a string with random bytes from OpenSSL.
 */
#include "platform/crypto/random.hpp"

#include <openssl/rand.h>

#include <climits>

#include "platform/crypto/openssl_error.hpp"

namespace zv::crypto {

Result<std::string> RandomBytes(size_t n) {
    // RAND_bytes takes its count as an int, so a larger n would not survive the cast below.
    if (n > INT_MAX) return Error("too many random bytes requested");
    std::string out(n, '\0');
    if (n > 0 &&
        RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
        return Error(TakeOpenSslError("random source failed"));
    }
    return out;
}

}  // namespace zv::crypto
