#pragma once
// One written form per IP address, so that every spelling of a client keys the same rate-limit
// bucket, throttle count and log entry.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zv::net {

struct IpAddress {
    std::array<unsigned char, 16> bytes{};  // IPv4 as IPv4-mapped IPv6
    bool v4 = false;                        // written as IPv4 (also when given IPv4-mapped)
};

// Parses an address; an IPv6 zone ("%eth0") is accepted only as an interface name (1 to 15
// letters, digits, "_", "-", ".") and dropped. Anything else gives nullopt.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// IPv4 dotted, an IPv4-mapped IPv6 address as its IPv4, other IPv6 compressed in lower case,
// no zone: "::FFFF:203.0.113.7" and "0:0:0:0:0:ffff:cb00:7107" both give "203.0.113.7".
std::string ToText(const IpAddress& address);
std::optional<std::string> CanonicalAddress(std::string_view text);

}  // namespace zv::net
