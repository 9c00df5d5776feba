/*
 * Covers the parsing of address lists, the matching of addresses against them, and the choice of
 * the client address behind proxies. ClientAddress takes the connected peer, the forwarded header
 * lines and a trusted set built by AddressRanges::Parse. An untrusted peer is the answer itself;
 * behind a trusted one the hops are read from right to left until one is not trusted.
 */
#include <gtest/gtest.h>

#include "platform/net/address_ranges.hpp"

namespace zv::net {
namespace {

// Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one. After a failed parse the test goes on with an empty set.
AddressRanges Ranges(std::string_view text) {
    auto parsed = AddressRanges::Parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? std::move(parsed).value() : AddressRanges{};
}

TEST(AddressRanges, MatchesAddressesAndRanges) {
    const AddressRanges set = Ranges("127.0.0.1, 10.0.0.0/8 192.168.4.0/22,fd00::/8");
    struct Case {
        const char* address;
        bool in;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.2", false},
        {"10.200.3.4", true},
        {"11.0.0.1", false},
        {"192.168.7.255", true},
        {"192.168.8.0", false},
        {"fd12::1", true},
        {"fe80::1", false},
        {"::ffff:10.1.2.3", true},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(set.Contains(c.address), c.in) << c.address;
    // The two ends of the prefix range: /0 compares no bits and matches any address of its family,
    // /32 compares all of them and matches a single one.
    EXPECT_TRUE(Ranges("0.0.0.0/0").Contains("203.0.113.9"));
    EXPECT_TRUE(Ranges("::/0").Contains("2001:db8::1"));
    EXPECT_TRUE(Ranges("10.0.0.0/32").Contains("10.0.0.0"));
    EXPECT_FALSE(Ranges("10.0.0.0/32").Contains("10.0.0.1"));
    EXPECT_TRUE(Ranges("").Empty());
}

TEST(AddressRanges, RefusesWhatIsNotAnAddressOrRange) {
    for (const char* bad : {"10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/x", "example.com",
                            "10.0.0.1, 300.1.1.1", "10.0.0.0/08", "10.0.0.0/00", "::/064",
                            "10.0.0.0/-0", "10.0.0.0/+8", "10.0.0.0/ 8", "010.0.0.1"}) {
        auto parsed = AddressRanges::Parse(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_NE(parsed.error().what().find("not an address or CIDR range"), std::string::npos);
    }
}

TEST(AddressRanges, ClientIsTheRightMostUntrustedHop) {
    const AddressRanges trusted = Ranges("127.0.0.1, 10.0.0.0/8");
    struct Case {
        const char* peer;
        // One element per header line. Lines count as one list in the order received, so the
        // right-most hop is the last one of the last line.
        std::vector<std::string_view> forwarded;
        const char* client;
    } cases[] = {
        {"127.0.0.1", {"203.0.113.9"}, "203.0.113.9"},
        {"127.0.0.1", {"198.51.100.1, 203.0.113.9, 10.1.1.1"}, "203.0.113.9"},
        {"127.0.0.1", {"198.51.100.1", "203.0.113.9"}, "203.0.113.9"},  // two header lines
        {"127.0.0.1", {}, "127.0.0.1"},
        {"127.0.0.1", {"10.0.0.5, 10.0.0.6"}, "10.0.0.5"},     // all trusted: the first hop
        {"127.0.0.1", {"203.0.113.9, garbage"}, "127.0.0.1"},  // the proxy passed on garbage
        {"127.0.0.1", {"garbage, 10.0.0.7"}, "10.0.0.7"},
        {"198.51.100.7", {"203.0.113.9"}, "198.51.100.7"},  // untrusted peer: header ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClientAddress(c.peer, c.forwarded, trusted), c.client) << c.peer;
    // An empty set trusts no peer, so the header has no effect.
    EXPECT_EQ(ClientAddress("127.0.0.1", {"203.0.113.9"}, AddressRanges{}), "127.0.0.1");
}

TEST(AddressRanges, ClientIsWrittenInOneFormWhateverTheSpelling) {
    const AddressRanges trusted = Ranges("127.0.0.1, 10.0.0.0/8");
    struct Case {
        const char* peer;
        std::string forwarded;
        const char* client;
    } cases[] = {
        {"127.0.0.1", "::ffff:203.0.113.7", "203.0.113.7"},
        {"127.0.0.1", "::FFFF:203.0.113.7", "203.0.113.7"},
        {"127.0.0.1", "0:0:0:0:0:ffff:cb00:7107", "203.0.113.7"},
        {"127.0.0.1", "2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"127.0.0.1", "fe80::1%eth0", "fe80::1"},
        // A zone that names no interface: not an address, so the proxy's peer is the client.
        {"127.0.0.1", "fe80::1%" + std::string(700, 'x'), "127.0.0.1"},
        {"127.0.0.1", "fe80::1%a b", "127.0.0.1"},
        {"127.0.0.1", "203.0.113.7, ::ffff:10.1.2.3", "203.0.113.7"},  // a mapped trusted hop
        {"::ffff:127.0.0.1", "203.0.113.7", "203.0.113.7"},            // a mapped trusted peer
        {"::FFFF:198.51.100.7", "203.0.113.9", "198.51.100.7"},        // untrusted: the peer
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClientAddress(c.peer, {c.forwarded}, trusted), c.client)
            << c.peer << " / " << c.forwarded;
    }
}

}  // namespace
}  // namespace zv::net
