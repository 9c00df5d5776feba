/*
 * Turns address text into sixteen bytes and back through inet_pton and inet_ntop. Both families
 * share one layout, IPv4 sitting behind the mapped prefix, and the v4 flag set while parsing
 * decides which form is written out.
 */
#include "platform/net/ip_address.hpp"

#include <arpa/inet.h>

#include <cstring>

#include "platform/core/plain_word.hpp"

namespace zv::net {
namespace {

constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

}  // namespace

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
    // inet_pton takes at most an IPv6 text with an IPv4 tail (45 characters).
    if (text.empty() || text.size() > 45 + 16) return std::nullopt;
    IpAddress a;
    // Without a colon only dotted IPv4 can match, and that has at most 15 characters.
    if (text.find(':') == std::string_view::npos) {
        if (text.size() > 15) return std::nullopt;
        const std::string s(text);
        in_addr v4{};
        if (inet_pton(AF_INET, s.c_str(), &v4) != 1) return std::nullopt;
        std::memcpy(a.bytes.data(), kMappedPrefix, 12);
        std::memcpy(a.bytes.data() + 12, &v4, 4);
        a.v4 = true;
        return a;
    }
    const size_t percent = text.find('%');
    if (percent != std::string_view::npos && !zv::core::PlainWord(text.substr(percent + 1), 15))
        return std::nullopt;
    // Without a zone percent is npos, and substr then takes the whole text.
    const std::string s(text.substr(0, percent));
    if (s.size() > 45) return std::nullopt;
    in6_addr v6{};
    if (inet_pton(AF_INET6, s.c_str(), &v6) != 1) return std::nullopt;
    std::memcpy(a.bytes.data(), &v6, 16);
    a.v4 = std::memcmp(a.bytes.data(), kMappedPrefix, 12) == 0;
    return a;
}

std::string ToText(const IpAddress& address) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (address.v4) {
        inet_ntop(AF_INET, address.bytes.data() + 12, buf, sizeof buf);
    } else {
        inet_ntop(AF_INET6, address.bytes.data(), buf, sizeof buf);
    }
    return buf;
}

std::optional<std::string> CanonicalAddress(std::string_view text) {
    auto parsed = ParseIpAddress(text);
    if (!parsed) return std::nullopt;
    return ToText(*parsed);
}

}  // namespace zv::net
