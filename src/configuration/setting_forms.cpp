/*
 * Decides whether the text of a setting has the form its entry asks for, and converts the text
 * where the field is not a plain string. Numbers, flags and lists come back as optional or split
 * values, while the other checks answer yes or no and leave the text as it is. The address checks
 * build on each other: a host is an IP address or a domain name, and host:port, e-mail and origin
 * checks reuse those two. The functions share no state.
 */
#include "configuration/setting_forms.hpp"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>

#include "platform/net/address_ranges.hpp"
#include "platform/net/host_port.hpp"
#include "platform/net/url.hpp"

namespace configuration::forms {
namespace {

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// Compares ASCII ranges instead of calling isalnum, so the result does not depend on the locale
// and bytes above 127 are refused.
bool LabelChar(char c) {
    return Digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

}  // namespace

std::optional<int64_t> Whole(std::string_view text, int64_t min, int64_t max) {
    // Eighteen digits keep n below 10^18, well inside int64_t, so the loop below cannot overflow.
    // A sign or a blank is not a digit and is refused here too.
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), Digit))
        return std::nullopt;
    // Zero itself passes, but "010" does not, so nobody can mean it as octal.
    if (text.size() > 1 && text[0] == '0') return std::nullopt;
    int64_t n = 0;
    for (char c : text) n = n * 10 + (c - '0');
    if (n < min || n > max) return std::nullopt;
    return n;
}

std::optional<bool> Flag(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* yes : {"1", "true", "yes", "on"})
        if (lower == yes) return true;
    for (const char* no : {"0", "false", "no", "off"})
        if (lower == no) return false;
    return std::nullopt;
}

bool DomainName(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    size_t start = 0;
    while (start <= text.size()) {
        // Without a further dot the label runs to the end of the text. Both "a..b" and "a."
        // produce an empty label and are refused.
        size_t dot = std::min(text.find('.', start), text.size());
        std::string_view label = text.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            !std::all_of(label.begin(), label.end(), LabelChar))
            return false;
        if (dot == text.size()) {
            // A top-level label is never all digits: "10.0.0.300" is a bad address, not a name.
            return !std::all_of(label.begin(), label.end(), Digit);
        }
        start = dot + 1;
    }
    return true;
}

bool IpAddress(std::string_view text) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(std::string(text), ec);
    return !ec;
}

namespace {

// A host of host:port (brackets already taken off an IPv6 one).
bool KnownHost(std::string_view host) {
    return IpAddress(host) || DomainName(host);
}

}  // namespace

bool HostPort(std::string_view text) {
    // An empty host (":9464") is a listener's "every address".
    if (!text.empty() && text.front() == ':') return Whole(text.substr(1), 1, 65535).has_value();
    auto parsed = zv::net::ParseHostPort(text);
    return parsed && KnownHost(parsed->host);
}

bool PlainName(std::string_view text) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return LabelChar(c) || c == '_' || c == '.';
    });
}

bool HttpUrl(std::string_view text) {
    auto url = zv::net::ParseUrl(text);
    return url && (url.value().scheme == "http" || url.value().scheme == "https") &&
           url.value().hasAuthority && !url.value().host.empty();
}

bool Email(std::string_view text) {
    const size_t at = text.find('@');
    if (at == 0 || at == std::string_view::npos) return false;
    std::string_view name = text.substr(0, at);
    // As a signed char, a byte above 127 would be negative and count as a control character;
    // unsigned, it passes in the name part. A second @ lands in the domain part, where DomainName
    // refuses it.
    return std::none_of(name.begin(), name.end(),
                        [](unsigned char c) { return c <= ' ' || c == '@' || c == 0x7F; }) &&
           DomainName(text.substr(at + 1));
}

bool AddressRanges(std::string_view text) {
    return zv::net::AddressRanges::Parse(text).ok();
}

bool HostPortList(std::string_view text) {
    auto list = zv::net::ParseHostPortList(text);
    return list && std::all_of(list.value().begin(), list.value().end(),
                               [](const zv::net::HostPort& item) { return KnownHost(item.host); });
}

// Counts bytes, not characters: a letter outside ASCII takes two or more in UTF-8. Sixteen bytes
// are an AES-128 key.
bool SixteenBytes(std::string_view text) {
    return text.size() == 16;
}

std::optional<std::string> Origin(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string_view rest = lower;
    std::string_view scheme;
    for (std::string_view s : {"http", "https"}) {
        if (rest.substr(0, s.size() + 3) == std::string(s) + "://") scheme = s;
    }
    if (scheme.empty()) return std::nullopt;
    rest.remove_prefix(scheme.size() + 3);
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

    std::string_view host = rest, port;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = rest.substr(0, close + 1);
        port = rest.substr(close + 1);
        std::string_view inner = host.substr(1, host.size() - 2);
        if (inner.find(':') == std::string_view::npos || !IpAddress(inner)) return std::nullopt;
    } else {
        const size_t colon = rest.find(':');
        if (colon != std::string_view::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon);
        }
        if (!IpAddress(host) && !DomainName(host)) return std::nullopt;
    }
    if (!port.empty()) {
        // The port still carries its colon here, so "host:" leaves an empty number, which Whole
        // refuses.
        if (port.front() != ':' || !Whole(port.substr(1), 1, 65535)) return std::nullopt;
        const bool usual =
            (scheme == "http" && port == ":80") || (scheme == "https" && port == ":443");
        if (usual) port = {};
    }
    return std::string(scheme) + "://" + std::string(host) + std::string(port);
}

std::optional<std::vector<std::string>> OriginList(std::string_view text) {
    std::vector<std::string> out;
    for (std::string item : SplitComma(text)) {
        const size_t first = item.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        item = item.substr(first, item.find_last_not_of(' ') - first + 1);
        auto origin = Origin(item);
        if (!origin) return std::nullopt;
        // Compared after normalising, so two spellings of one origin are kept once, at the first
        // one's place.
        if (std::find(out.begin(), out.end(), *origin) == out.end()) out.push_back(*origin);
    }
    return out;
}

std::vector<std::string> SplitComma(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = std::min(text.find(',', start), text.size());
        // Empty pieces are skipped, so "a,,b," gives a and b. Blanks are kept; OriginList trims
        // them itself.
        if (comma > start) out.emplace_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

}  // namespace configuration::forms
