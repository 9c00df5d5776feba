/*
 * Parses lists of addresses and CIDR ranges and uses them to decide which hop of a forwarded
 * request is the client. Every address is handled as 16 bytes, with IPv4 in its mapped form, so
 * one bitwise comparison serves both families. Parse builds the set, Contains tests a text against
 * it, and ClientAddress calls Contains on the peer and then on the forwarded hops.
 */
#include "platform/net/address_ranges.hpp"

#include <charconv>

#include "platform/net/ip_address.hpp"

namespace zv::net {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Compares whole bytes first, then the leading bits of the next one. An IPv4 /12 arrives as prefix
// 108: 13 whole bytes, then 4 bits under the mask 0xF0.
bool Matches(const std::array<unsigned char, 16>& a, const std::array<unsigned char, 16>& b,
             int prefix) {
    int i = 0;
    for (; prefix >= 8; prefix -= 8, ++i) {
        if (a[i] != b[i]) return false;
    }
    if (prefix == 0) return true;
    const auto mask = static_cast<unsigned char>(0xFF << (8 - prefix));
    return (a[i] & mask) == (b[i] & mask);
}

// Splits on commas and blanks.
template <class F>
void EachEntry(std::string_view text, F&& f) {
    size_t start = 0;
    // The pass at i == size closes the last entry; empty entries, as between a comma and a blank,
    // are dropped.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ',' || text[i] == ' ' || text[i] == '\t') {
            if (i > start) f(text.substr(start, i - start));
            start = i + 1;
        }
    }
}

}  // namespace

Result<AddressRanges> AddressRanges::Parse(std::string_view text) {
    AddressRanges set;
    std::string bad;
    EachEntry(text, [&](std::string_view entry) {
        // EachEntry cannot be stopped, so after the first bad entry the rest are skipped and that
        // first one is reported.
        if (!bad.empty()) return;
        Range r;
        auto slash = entry.find('/');
        auto address = ParseIpAddress(entry.substr(0, slash));
        if (!address) {
            bad = std::string(entry);
            return;
        }
        r.bytes = address->bytes;
        // The prefix counts bits of the address as written: 32 for IPv4, 128 for IPv6.
        const bool v4 = entry.substr(0, slash).find(':') == std::string_view::npos;
        r.prefix = 128;
        if (slash != std::string_view::npos) {
            std::string_view bits = entry.substr(slash + 1);
            int n = -1;
            auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), n);
            // Digits only, and no leading zero: "/08" is a typing slip, not /8.
            const bool plain = !bits.empty() && bits[0] >= '0' && bits[0] <= '9' &&
                               (bits[0] != '0' || bits.size() == 1);
            if (!plain || ec != std::errc() || end != bits.data() + bits.size() || n < 0 ||
                n > (v4 ? 32 : 128)) {
                bad = std::string(entry);
                return;
            }
            // The mapped form puts 96 fixed bits before an IPv4 address, so "/8" is kept as 104.
            r.prefix = v4 ? 96 + n : n;
        }
        set.ranges_.push_back(r);
    });
    if (!bad.empty()) return Error("not an address or CIDR range: " + bad);
    return set;
}

bool AddressRanges::Contains(std::string_view address) const {
    if (ranges_.empty()) return false;
    auto parsed = ParseIpAddress(Trim(address));
    if (!parsed) return false;
    for (const Range& r : ranges_) {
        if (Matches(parsed->bytes, r.bytes, r.prefix)) return true;
    }
    return false;
}

std::string ClientAddress(const std::string& peer,
                          const std::vector<std::string_view>& forwardedFor,
                          const AddressRanges& trusted) {
    std::string client = CanonicalAddress(peer).value_or(peer);
    if (!trusted.Contains(client)) return client;
    std::vector<std::string_view> hops;
    for (std::string_view value : forwardedFor) {
        size_t start = 0;
        for (size_t i = 0; i <= value.size(); ++i) {
            if (i == value.size() || value[i] == ',') {
                hops.push_back(Trim(value.substr(start, i - start)));
                start = i + 1;
            }
        }
    }
    // Each proxy appends the address it was called from, so the right end is the nearest hop. With
    // hops A, B, C and only C trusted, the walk passes C, stops at B and never looks at A. If all
    // are trusted, the left-most is the result.
    for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
        auto hop = ParseIpAddress(*it);
        if (!hop) break;
        client = ToText(*hop);
        if (!trusted.Contains(client)) break;
    }
    return client;
}

}  // namespace zv::net
