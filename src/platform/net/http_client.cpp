/*
 * Normalises header names in ASCII only, whatever the locale, and checks the whole name first so
 * that an invalid one is never half rewritten.
 */
#include "platform/net/http_client.hpp"

#include "platform/net/request_checks.hpp"

namespace zv::net {

std::string CanonicalHeaderKey(const std::string& name) {
    for (unsigned char c : name) {
        if (!IsTokenChar(c)) return name;
    }
    std::string out = name;
    bool upper = true;
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        upper = c == '-';
    }
    return out;
}

}  // namespace zv::net
