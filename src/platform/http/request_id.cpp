#include "platform/http/request_id.hpp"

#include <random>

namespace zv::http {

std::string NewRequestId() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    uint64_t n = generator();
    std::string id(16, '0');
    for (char& c : id) {
        c = kHex[n & 0xF];
        n >>= 4;
    }
    return id;
}

bool PlainRequestId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain) return false;
    }
    return true;
}

}  // namespace zv::http
