#include "platform/net/address_ranges.hpp"

#include <boost/asio/ip/address.hpp>

#include <charconv>

namespace zv::net {
namespace {

namespace ip = boost::asio::ip;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The address as 16 bytes (IPv4 mapped into IPv6) and whether it was IPv4.
bool Bytes(std::string_view text, std::array<unsigned char, 16>& out, bool& v4) {
    boost::system::error_code ec;
    ip::address a = ip::make_address(std::string(text), ec);
    if (ec) return false;
    v4 = a.is_v4();
    ip::address_v6 six = v4 ? ip::make_address_v6(ip::v4_mapped, a.to_v4()) : a.to_v6();
    out = six.to_bytes();
    return true;
}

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
        if (!bad.empty()) return;
        Range r;
        bool v4 = false;
        auto slash = entry.find('/');
        if (!Bytes(entry.substr(0, slash), r.bytes, v4)) {
            bad = std::string(entry);
            return;
        }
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
            r.prefix = v4 ? 96 + n : n;
        }
        set.ranges_.push_back(r);
    });
    if (!bad.empty()) return Error("not an address or CIDR range: " + bad);
    return set;
}

bool AddressRanges::Contains(std::string_view address) const {
    if (ranges_.empty()) return false;
    std::array<unsigned char, 16> bytes{};
    bool v4 = false;
    if (!Bytes(Trim(address), bytes, v4)) return false;
    for (const Range& r : ranges_) {
        if (Matches(bytes, r.bytes, r.prefix)) return true;
    }
    return false;
}

std::string ClientAddress(const std::string& peer,
                          const std::vector<std::string_view>& forwardedFor,
                          const AddressRanges& trusted) {
    if (!trusted.Contains(peer)) return peer;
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
    std::string client = peer;
    for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
        std::array<unsigned char, 16> bytes{};
        bool v4 = false;
        if (!Bytes(*it, bytes, v4)) break;
        client = std::string(*it);
        if (!trusted.Contains(*it)) break;
    }
    return client;
}

}  // namespace zv::net
