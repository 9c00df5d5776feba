#include "configuration/setting_forms.hpp"

#include <gtest/gtest.h>

namespace configuration::forms {
namespace {

TEST(SettingForms, WholeTakesPlainDecimalsWithinTheRange) {
    struct Case {
        const char* text;
        int64_t min, max;
        std::optional<int64_t> want;
    } cases[] = {
        {"0", 0, 10, 0},
        {"10", 0, 10, 10},
        {"1", 1, 1, 1},
        {"999999999999999999", 0, INT64_MAX, 999999999999999999},
        {"11", 0, 10, std::nullopt},  // above
        {"0", 1, 10, std::nullopt},   // below
        {"-5", -10, 10, std::nullopt},
        {"+5", 0, 10, std::nullopt},
        {"05", 0, 10, std::nullopt},  // leading zero
        {"00", 0, 10, std::nullopt},
        {"abc", 0, 10, std::nullopt},
        {"5s", 0, 10, std::nullopt},
        {" 5", 0, 10, std::nullopt},
        {"5 ", 0, 10, std::nullopt},
        {"1e3", 0, 10000, std::nullopt},
        {"0x10", 0, 100, std::nullopt},
        {"", 0, 10, std::nullopt},
        {"9999999999999999999", 0, INT64_MAX, std::nullopt},  // beyond 64 bits
    };
    for (const auto& c : cases) EXPECT_EQ(Whole(c.text, c.min, c.max), c.want) << c.text;
}

TEST(SettingForms, FlagTakesOneSetOfSpellings) {
    for (const char* yes : {"1", "true", "yes", "on", "TRUE", "Yes", "ON"})
        EXPECT_EQ(Flag(yes), true) << yes;
    for (const char* no : {"0", "false", "no", "off", "False", "NO", "Off"})
        EXPECT_EQ(Flag(no), false) << no;
    for (const char* bad : {"", "2", "y", "n", "enabled", "true ", " 1", "01", "truee"})
        EXPECT_EQ(Flag(bad), std::nullopt) << bad;
}

TEST(SettingForms, HostPortWantsAHostAndAPortInRange) {
    for (const char* good : {"127.0.0.1:9464", ":9464", "[::1]:9464", "[fe80::1%1]:1",
                             "localhost:65535", "metrics.internal-1.example:80", "0.0.0.0:1"})
        EXPECT_TRUE(HostPort(good)) << good;
    for (const char* bad :
         {"127.0.0.1:99999", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:", "127.0.0.1",
          "127.0.0.1:09464", "127.0.0.1:-1", "127.0.0.1:94 64", "::1:9464", "[::1:9464",
          "[127.0.0.1]:9464", "10.0.0.300:9464", "bad_host:9464", "-host:80", "", ":"})
        EXPECT_FALSE(HostPort(bad)) << bad;
}

TEST(SettingForms, HostPortListsAndPlainNames) {
    for (const char* good : {"", " , ", "127.0.0.1:26379", "a:1,b:2", " s1:1 , [::1]:2\t s3.example:3 ",
                             "db2:3306,db3:3307", "10.0.0.2:3306\n10.0.0.3:3306",
                             "db2:3306,,db3:3306"})
        EXPECT_TRUE(HostPortList(good)) << good;
    for (const char* bad : {":26379", "a:1,:2", "a:1,b", "a:1;b:2", "::1:2", "db2", "db2:0",
                            "bad_host:3306"})
        EXPECT_FALSE(HostPortList(bad)) << bad;
    for (const std::string good : {"zv", "my-master_1.a", "m.m.m"})
        EXPECT_TRUE(PlainName(good)) << good;
    for (const std::string bad : {"", "two words", "a/b", "名字", "a\n"})
        EXPECT_FALSE(PlainName(bad)) << bad;
    EXPECT_TRUE(PlainName(std::string(64, 'm')));
    EXPECT_FALSE(PlainName(std::string(65, 'm')));
}

TEST(SettingForms, AddressesAndNames) {
    for (const char* good : {"127.0.0.11", "::1", "2001:db8::5", "0.0.0.0"})
        EXPECT_TRUE(IpAddress(good)) << good;
    for (const char* bad : {"localhost", "127.0.0.256", "127.0.0", "", " 127.0.0.1", "::g"})
        EXPECT_FALSE(IpAddress(bad)) << bad;
    for (const char* good : {"example.com", "a", "mail-1.example.org", "EXAMPLE.COM", "x.y2"})
        EXPECT_TRUE(DomainName(good)) << good;
    for (const char* bad : {"", "example..com", ".example.com", "example.com.", "-a.com", "a-.com",
                            "exa mple.com", "a_b.com", "10.0.0.1", "例子.com"})
        EXPECT_FALSE(DomainName(bad)) << bad;
    EXPECT_TRUE(DomainName(std::string(63, 'a') + ".com"));
    EXPECT_FALSE(DomainName(std::string(64, 'a') + ".com"));
    for (const char* good : {"admin@example.com", "a.b+c@mail.example.org"})
        EXPECT_TRUE(Email(good)) << good;
    for (const char* bad : {"admin", "@example.com", "admin@", "ad min@example.com",
                            "a@b@example.com", "admin@exa mple.com"})
        EXPECT_FALSE(Email(bad)) << bad;
}

TEST(SettingForms, HttpUrlWantsHttpOrHttpsWithAHost) {
    for (const char* good : {"https://example.com/support", "http://127.0.0.1:8080",
                             "https://quotes.example.com", "http://[::1]:61202/path?q=1"})
        EXPECT_TRUE(HttpUrl(good)) << good;
    for (const char* bad : {"example.com", "ftp://example.com", "https://", "https:///path",
                            "//example.com", "https://exa%zzmple.com", "mailto:a@example.com"})
        EXPECT_FALSE(HttpUrl(bad)) << bad;
}

TEST(SettingForms, AddressRangesAreStrict) {
    for (const char* good : {"127.0.0.1", "10.0.0.0/8, ::1", "10.0.0.0/0 fd00::/8", "::/128"})
        EXPECT_TRUE(AddressRanges(good)) << good;
    for (const char* bad : {"10.0.0.0/08", "10.0.0.0/33", "::/129", "10.0.0.0/", "proxy.local"})
        EXPECT_FALSE(AddressRanges(bad)) << bad;
}

// Origins are kept as a browser writes them in a message's origin, so that they compare equal.
TEST(SettingForms, OriginsTakeTheFormBrowsersCompare) {
    const std::pair<const char*, const char*> good[] = {
        {"https://shop.example", "https://shop.example"},
        {"https://shop.example/", "https://shop.example"},
        {"HTTPS://Shop.Example", "https://shop.example"},
        {"https://shop.example:443", "https://shop.example"},
        {"http://shop.example:80", "http://shop.example"},
        {"http://shop.example:443", "http://shop.example:443"},
        {"https://shop.example:8443", "https://shop.example:8443"},
        {"http://127.0.0.2:8080", "http://127.0.0.2:8080"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://localhost:3000/", "http://localhost:3000"},
    };
    for (const auto& [text, want] : good) EXPECT_EQ(Origin(text), want) << text;
    for (const char* bad : {"",
                            "shop.example",
                            "//shop.example",
                            "ftp://shop.example",
                            "https://",
                            "https://shop.example/chat",
                            "https://shop.example//",
                            "https://shop.example?x=1",
                            "https://shop.example#top",
                            "https://user@shop.example",
                            "https://*.shop.example",
                            "https://shop.example:0",
                            "https://shop.example:65536",
                            "https://shop.example:",
                            "https://shop.example:08",
                            "https://shop_example",
                            "http://[::1",
                            "http://[1.2.3.4]",
                            "http://::1:80",
                            "https://shop.example;script-src",
                            "https://shop.example 'self'",
                            "'self'",
                            "*"})
        EXPECT_EQ(Origin(bad), std::nullopt) << bad;
}

TEST(SettingForms, OriginListTrimsSkipsAndRefusesAsAWhole) {
    using V = std::vector<std::string>;
    const std::pair<const char*, V> good[] = {
        {"", V{}},
        {" , ,", V{}},
        {"https://a.example", V{"https://a.example"}},
        {"https://a.example, http://b.example:81 ,,",
         V{"https://a.example", "http://b.example:81"}},
        {"https://a.example,HTTPS://A.example:443/", V{"https://a.example"}},
    };
    for (const auto& [text, want] : good) EXPECT_EQ(OriginList(text), want) << text;
    for (const char* bad : {"https://a.example,b.example", "https://a.example https://b.example",
                            "https://a.example,\thttps://b.example"})
        EXPECT_EQ(OriginList(bad), std::nullopt) << bad;
}

TEST(SettingForms, SplitCommaSkipsEmptyItems) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitComma("a,b"), (V{"a", "b"}));
    EXPECT_EQ(SplitComma(",a,,b,"), (V{"a", "b"}));
    EXPECT_EQ(SplitComma(""), V{});
}

}  // namespace
}  // namespace configuration::forms
