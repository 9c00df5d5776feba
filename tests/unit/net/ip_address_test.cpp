/*
 * Checks that different spellings of one address end in a single text form and, for IPv4, in the
 * same bytes. CanonicalAddress returns that text, or nothing when the input as a whole is not an
 * address; ParseIpAddress gives the bytes and the family.
 */
#include "platform/net/ip_address.hpp"

#include <gtest/gtest.h>

namespace zv::net {
namespace {

TEST(CanonicalAddress, OneFormPerAddress) {
    struct Case {
        // A std::string, because the last case holds a NUL: 11 characters of address, the NUL and
        // 4 more make 16. Code that stopped at the NUL would accept it. The zone of 16 letters is
        // one longer than a Linux interface name may be.
        std::string text;
        const char* canonical;  // nullptr: not an address
    } cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"},
        {"::FFFF:203.0.113.7", "203.0.113.7"},
        {"0:0:0:0:0:ffff:cb00:7107", "203.0.113.7"},
        {"0000:0000:0000:0000:0000:FFFF:CB00:7107", "203.0.113.7"},
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // the first of two equal runs
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero field stays
        {"::1", "::1"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"::", "::"},
        {"fe80::1%eth0", "fe80::1"},
        {"fe80::1%3", "fe80::1"},
        {"FE80::A%enp0s31f6", "fe80::a"},
        {"fe80::1%", nullptr},
        {"fe80::1%eth0\n", nullptr},
        {"fe80::1%" + std::string(16, 'x'), nullptr},
        {"fe80::1%" + std::string(700, 'x'), nullptr},
        {"203.0.113.7%eth0", nullptr},  // a zone belongs to IPv6 only
        {"203.0.113.07", nullptr},
        {"203.0.113", nullptr},
        {"256.0.0.1", nullptr},
        {" 203.0.113.7", nullptr},
        {"[::1]", nullptr},
        {"2001:db8::1::1", nullptr},
        {"example.com", nullptr},
        {"", nullptr},
        {std::string("203.0.113.7\0junk", 16), nullptr},
    };
    for (const auto& c : cases) {
        auto got = CanonicalAddress(c.text);
        if (c.canonical == nullptr) {
            EXPECT_FALSE(got) << c.text << " -> " << got.value_or("");
        } else {
            EXPECT_EQ(got.value_or("(none)"), c.canonical) << c.text;
        }
    }
}

TEST(CanonicalAddress, MappedAndPlainIPv4AreTheSameBytes) {
    auto plain = ParseIpAddress("10.1.2.3");
    auto mapped = ParseIpAddress("::ffff:10.1.2.3");
    ASSERT_TRUE(plain && mapped);
    // Equal bytes let a mapped address match an IPv4 range without a case of its own.
    EXPECT_EQ(plain->bytes, mapped->bytes);
    EXPECT_TRUE(plain->v4 && mapped->v4);
}

}  // namespace
}  // namespace zv::net
