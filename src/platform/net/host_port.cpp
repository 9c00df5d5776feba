/*
 * Reads and writes host:port text. The list parser cuts its input at separators and hands each
 * item to the single parser, which splits off the port, checks it and then vets the host. One bad
 * item fails the whole list.
 */
#include "platform/net/host_port.hpp"

namespace zv::net {
namespace {

std::optional<int64_t> Port(std::string_view text) {
    // Five digits at most keep n within 99999, so it cannot overflow; refusing a leading zero also
    // rules out port 0.
    if (text.empty() || text.size() > 5 || text[0] == '0') return std::nullopt;
    int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > 65535) return std::nullopt;
    return n;
}

bool Separator(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::string HostPort::Text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<HostPort> ParseHostPort(std::string_view text) {
    // The last colon is the split, so "[::1]:26379" gives "[::1]" and "26379".
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto port = Port(text.substr(colon + 1));
    std::string_view host = text.substr(0, colon);
    if (!port || host.empty()) return std::nullopt;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return std::nullopt;
        host = host.substr(1, host.size() - 2);
        // Brackets are only for hosts with a colon: "[localhost]:80" is refused.
        if (host.find(':') == std::string_view::npos) return std::nullopt;
    }
    // "::1:26379" fails here: its host "::1" has colons but the text does not start with a
    // bracket.
    for (char c : host)
        if (Separator(c) || c == '[' || c == ']' || (c == ':' && text.front() != '['))
            return std::nullopt;
    return HostPort{std::string(host), *port};
}

Result<std::vector<HostPort>> ParseHostPortList(std::string_view text) {
    std::vector<HostPort> out;
    size_t i = 0;
    while (i < text.size()) {
        if (Separator(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !Separator(text[end])) ++end;
        const std::string_view item = text.substr(i, end - i);
        auto parsed = ParseHostPort(item);
        if (!parsed)
            return Error("not host:port with a port from 1 to 65535: \"" + std::string(item) +
                         "\"");
        out.push_back(std::move(*parsed));
        i = end;
    }
    return out;
}

}  // namespace zv::net
