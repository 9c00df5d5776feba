#pragma once
// The forms a deployment setting's value may take, each a strict parser: a value that is not
// exactly of its form is refused rather than read as something near it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace configuration::forms {

// Digits only, no sign, no blank and no leading zero ("0" itself is fine), within [min, max].
std::optional<int64_t> Whole(std::string_view text, int64_t min, int64_t max);

// 1/0, true/false, yes/no, on/off, in any letter case.
std::optional<bool> Flag(std::string_view text);

// Letters, digits and "-" in dot-separated labels, as a host or mail domain is written.
bool DomainName(std::string_view text);

// An IPv4 or IPv6 address, written as the listener takes it.
bool IpAddress(std::string_view text);

// host:port with a port 1..65535; the host an address, a domain name, "[IPv6]" or empty.
bool HostPort(std::string_view text);

// 1 to 64 letters, digits, '-', '_' and '.' (a name a server is known by).
bool PlainName(std::string_view text);

// An http:// or https:// URL with a host.
bool HttpUrl(std::string_view text);

// name@domain, without blanks.
bool Email(std::string_view text);

// Addresses and CIDR ranges separated by commas or blanks (the trusted proxies' form).
bool AddressRanges(std::string_view text);

// host:port items (each with a host) separated by commas or blanks; none at all is an empty list.
bool HostPortList(std::string_view text);

// A 16-byte key.
bool SixteenBytes(std::string_view text);

// A web origin: http:// or https://, a host (a name, an IPv4 address or an [IPv6] one) and an
// optional port, with nothing after it but an optional "/". Given back as browsers compare
// origins: in lower case, without the trailing "/" and without the scheme's default port.
std::optional<std::string> Origin(std::string_view text);

// Origins separated by commas (blanks around them and empty items skipped), each given back as
// Origin() does, without repeats; nothing when any item is not an origin.
std::optional<std::vector<std::string>> OriginList(std::string_view text);

// A checked form of text and how a refusal names it.
struct Form {
    const char* text;
    bool (*check)(std::string_view);
};
inline constexpr Form kAnyText{"any text", [](std::string_view) { return true; }};
inline constexpr Form kUrl{"an http:// or https:// URL with a host", HttpUrl};
inline constexpr Form kEmail{"an e-mail address (name@domain)", Email};
inline constexpr Form kDomain{"a domain name (letters, digits and '-' in labels separated by dots)",
                              DomainName};
inline constexpr Form kIpAddress{"an IPv4 or IPv6 address", IpAddress};
inline constexpr Form kHostPort{"host:port with a port from 1 to 65535 (an IPv6 host in brackets)",
                                HostPort};
inline constexpr Form kPlainName{"1 to 64 letters, digits, '-', '_' and '.'", PlainName};
inline constexpr Form kAddressRanges{
    "addresses and CIDR ranges (address/prefix: 0-32 for IPv4, 0-128 for IPv6, no leading zero) "
    "separated by commas or blanks",
    AddressRanges};
inline constexpr Form kHostPortList{
    "host:port items (a host each, a port from 1 to 65535, an IPv6 host in brackets) separated "
    "by commas or blanks",
    HostPortList};
inline constexpr Form kKey16{"exactly 16 bytes", SixteenBytes};

// Comma-separated items; empty items are skipped.
std::vector<std::string> SplitComma(std::string_view text);

}  // namespace configuration::forms
