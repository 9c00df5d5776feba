#pragma once
// A server's address as settings write it: host:port, an IPv6 host in brackets; and lists of
// them, as the failover and Sentinel settings take them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.hpp"

namespace zv::net {

struct HostPort {
    std::string host;  // without brackets
    int64_t port = 0;

    // As written back: "[::1]:26379" for an IPv6 host.
    std::string Text() const;
    bool operator==(const HostPort&) const = default;
};

// host:port with a host and a port from 1 to 65535 (no sign, no leading zero); an IPv6 host in
// brackets ("::1:26379" could be read two ways). nullopt for anything else.
std::optional<HostPort> ParseHostPort(std::string_view text);

// Items separated by commas or blanks, in the order written; an empty text (or only separators)
// is an empty list. The error names the first item that is not host:port.
Result<std::vector<HostPort>> ParseHostPortList(std::string_view text);

}  // namespace zv::net
