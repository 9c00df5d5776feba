#include "platform/crypto/openssl_error.hpp"

#include <openssl/err.h>

namespace zv::crypto {

std::string TakeOpenSslError(std::string_view fallback) {
    // The earliest entry is usually the innermost cause; the later ones only wrap it.
    unsigned long first = ERR_get_error();
    while (ERR_get_error() != 0) {
    }
    if (first == 0) return std::string(fallback);
    const char* lib = ERR_lib_error_string(first);
    const char* reason = ERR_reason_error_string(first);
    std::string text;
    if (lib != nullptr) text = std::string(lib) + ": ";
    text += reason != nullptr ? reason : std::string(fallback);
    return text;
}

}  // namespace zv::crypto
