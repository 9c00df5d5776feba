// Addresses and lists of them as the failover and Sentinel settings write them.
#include "platform/net/host_port.hpp"

#include <gtest/gtest.h>

namespace zv::net {
namespace {

// Commas, blanks, tabs and line ends all separate items, and empty items are dropped. A port is
// plain decimal from 1 to 65535 without sign or leading zero. An IPv6 host needs brackets, since
// in ::1:3306 nothing tells the port's colon from the others, and brackets hold nothing but IPv6.
TEST(HostPortList, KeepsTheOrderWrittenAndRefusesWhatIsNotHostPort) {
    struct Case {
        const char* text;
        // An empty vector is not a refusal: text made up of separators alone is a valid list
        // without items.
        std::optional<std::vector<HostPort>> want;  // nullopt: refused
    } cases[] = {
        {"", std::vector<HostPort>{}},
        {" , ", std::vector<HostPort>{}},
        {"127.0.0.1:26379", {{{"127.0.0.1", 26379}}}},
        {"db2:3306,10.0.0.3:3307", {{{"db2", 3306}, {"10.0.0.3", 3307}}}},
        {"a:1,b:2 c:3", {{{"a", 1}, {"b", 2}, {"c", 3}}}},
        {" db3:1 \n db2:65535 ", {{{"db3", 1}, {"db2", 65535}}}},
        {" , s1.example:26379,,\t[::1]:26380 ", {{{"s1.example", 26379}, {"::1", 26380}}}},
        {"[::1]:3306,,db2:3306\r\n", {{{"::1", 3306}, {"db2", 3306}}}},
        {"[fe80::2]:4000", {{{"fe80::2", 4000}}}},
        {"[2001:db8::5]:65535", {{{"2001:db8::5", 65535}}}},
        {"db2", std::nullopt},
        {"127.0.0.1", std::nullopt},
        {":3306", std::nullopt},
        {"db2:", std::nullopt},
        {"db2:0", std::nullopt},
        {"db2:65536", std::nullopt},
        {"db2:03306", std::nullopt},
        {"db2:33a", std::nullopt},
        {"db2:+3306", std::nullopt},
        {"db2:-1", std::nullopt},
        {"::1:3306", std::nullopt},
        {"[::1:26379", std::nullopt},
        {"[]:3306", std::nullopt},
        {"[127.0.0.1]:3306", std::nullopt},
        {"d]b:3306", std::nullopt},
        {"db2:3306,db3", std::nullopt},
        {"a:1;b:2", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = ParseHostPortList(c.text);
        if (!c.want) {
            ASSERT_FALSE(got.ok()) << '"' << c.text << '"';
            EXPECT_NE(got.error().what().find("host:port"), std::string::npos) << c.text;
            // A refused list has no value, so the checks below must not be reached.
            continue;
        }
        ASSERT_TRUE(got.ok()) << '"' << c.text << "\": " << got.error().what();
        EXPECT_EQ(got.value(), *c.want) << c.text;
    }
    // The refusal names the item at fault, not its neighbours.
    const std::string what = ParseHostPortList("a:1,b c:2").error().what();
    // The text splits into a:1, b and c:2. Only b lacks a port, and the message quotes it alone.
    EXPECT_NE(what.find("\"b\""), std::string::npos) << what;
    EXPECT_EQ(what.find("c:2"), std::string::npos) << what;
}

// Text() has to give back the spelling that ParseHostPort reads, or a list written out could not
// be read in again.
TEST(HostPortList, WrittenBackAsRead) {
    for (const char* text : {"[::1]:26380", "s1.example:1", "10.0.0.3:3307", "[fe80::2]:4000"}) {
        auto one = ParseHostPort(text);
        ASSERT_TRUE(one) << text;
        EXPECT_EQ(one->Text(), text);
    }
    // The host is stored without brackets; Text() adds them for an IPv6 host, where the port would
    // otherwise run into the address.
    EXPECT_EQ((HostPort{"::1", 26380}).Text(), "[::1]:26380");
}

}  // namespace
}  // namespace zv::net
