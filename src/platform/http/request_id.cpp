/*
 * Makes random request IDs and checks given ones against a plain-word rule.
 */
#include "platform/http/request_id.hpp"

#include <random>

#include "platform/core/plain_word.hpp"

namespace zv::http {

std::string NewRequestId() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    uint64_t n = generator();
    std::string id(16, '0');
    for (char& c : id) {
        // Takes the lowest four bits first, so the digits come out reversed: 0x1F starts "f1".
        // Sixteen steps use up all 64 bits.
        c = kHex[n & 0xF];
        n >>= 4;
    }
    return id;
}

bool PlainRequestId(std::string_view id) {
    return zv::core::PlainWord(id, 64);
}

}  // namespace zv::http
