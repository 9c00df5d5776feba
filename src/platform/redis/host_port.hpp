#pragma once
// A server's address as settings write it: host:port, an IPv6 host in brackets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.hpp"

namespace zv::redis {

struct HostPort {
    std::string host;  // without brackets
    int64_t port = 0;

    // As written back: "[::1]:26379" for an IPv6 host.
    std::string Text() const;
    bool operator==(const HostPort&) const = default;
};

// host:port with a port from 1 to 65535; nullopt for anything else.
std::optional<HostPort> ParseHostPort(std::string_view text);

// Items separated by commas or blanks, at least one; the first item that is not host:port is
// named in the error.
Result<std::vector<HostPort>> ParseHostPortList(std::string_view text);

}  // namespace zv::redis
