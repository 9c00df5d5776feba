/*
 * Checks URL parsing, printing and escaping through tables of raw inputs with the exact text
 * expected back. ParseUrl gives a result that holds either a parsed URL or an error, so the table
 * tests ask ok() before they read value() or error(). Printing follows two rules: String() leaves
 * the query bytes as they came, while RequestForm() escapes the unsafe ones and drops the
 * fragment. The escape functions take plain text instead of a URL, so "%" is an ordinary byte to
 * them.
 */
#include "platform/net/url.hpp"

#include <gtest/gtest.h>

using zv::net::ParseUrl;
using zv::net::QueryEscape;

TEST(Url, CanonicalForm) {
    struct Case {
        const char* raw;
        const char* canonical;
    };
    // The scheme is lowercased but the host keeps its case. Non-ASCII host bytes are
    // percent-encoded just like path bytes, and empty pieces survive: a bare "?", a port colon
    // with no digits, and a missing host.
    const Case cases[] = {
        {"https://example.com", "https://example.com"},
        {"HTTP://Example.com/A", "http://Example.com/A"},
        {"https://v.douyin.com/iRNBho6u/", "https://v.douyin.com/iRNBho6u/"},
        // Non-ASCII in the path is encoded as UTF-8 bytes.
        {"https://a.com/x看看", "https://a.com/x%E7%9C%8B%E7%9C%8B"},
        // Valid escapes stay as written; bytes outside the path characters are encoded.
        {"https://a.com/a%2Fb%e4", "https://a.com/a%2Fb%e4"},
        {"https://a.com/a b\"{}|\\^`[]", "https://a.com/a%20b%22%7B%7D%7C%5C%5E%60%5B%5D"},
        {"https://a.com/!$&'()*+,;=:@-._~/", "https://a.com/!$&'()*+,;=:@-._~/"},
        // The query is kept exactly, even with bytes the path would encode.
        {"https://a.com/p?q=看 看&x=%zz", "https://a.com/p?q=看 看&x=%zz"},
        {"https://a.com/p?", "https://a.com/p?"},
        {"https://a.com?x=1/2", "https://a.com?x=1/2"},
        {"https://a.com/p#frag看", "https://a.com/p#frag%E7%9C%8B"},
        {"https://a.com/p?a=1#f?/x", "https://a.com/p?a=1#f?/x"},
        {"https://user:pw@a.com:8080/p", "https://user:pw@a.com:8080/p"},
        {"https://a@b@c.com/", "https://a@b@c.com/"},
        {"https://[::1]:80/x", "https://[::1]:80/x"},
        {"https://例子.com/x", "https://%E4%BE%8B%E5%AD%90.com/x"},
        {"https://a.com:/x", "https://a.com:/x"},
        {"https:///x", "https:///x"},
        {"/relative/path看", "/relative/path%E7%9C%8B"},
    };
    for (const auto& c : cases) {
        auto u = ParseUrl(c.raw);
        // The streamed error() is evaluated just when the assertion fails, so it is not read from
        // a successful result.
        ASSERT_TRUE(u.ok()) << c.raw << ": " << u.error().what();
        EXPECT_EQ(u.value().String(), c.canonical) << c.raw;
        // Canonical output reads back to itself.
        auto again = ParseUrl(u.value().String());
        ASSERT_TRUE(again.ok()) << u.value().String();
        EXPECT_EQ(again.value().String(), c.canonical);
    }
}

TEST(Url, Parts) {
    // The delimiters belong to no field: rawQuery has no "?" and fragment no "#". The port stays
    // inside host, so code that needs the bare name has to split "h.com:81" itself.
    auto u = ParseUrl("https://u@h.com:81/a/b?x=1&y#top").value();
    EXPECT_EQ(u.scheme, "https");
    EXPECT_EQ(u.userinfo, "u");
    EXPECT_EQ(u.host, "h.com:81");
    EXPECT_EQ(u.path, "/a/b");
    EXPECT_EQ(u.rawQuery, "x=1&y");
    EXPECT_EQ(u.fragment, "top");
}

TEST(Url, ParseErrors) {
    struct Case {
        const char* raw;
        const char* error;
    };
    // The message repeats the input in quotes, with the control byte 0x01 shown as the four
    // characters \x01. A bad escape is quoted with at most three characters: "%G1" from "x%G1y",
    // but "%z" or "%" where the text ends early. "1a:b" does not count as a scheme because of the
    // leading digit, so it fails as a relative path with a colon in its first segment.
    const Case cases[] = {
        {"http://a%zz.com/", R"(parse "http://a%zz.com/": invalid URL escape "%zz")"},
        {"http://a.com%z", R"(parse "http://a.com%z": invalid URL escape "%z")"},
        {"http://a.com%", R"(parse "http://a.com%": invalid URL escape "%")"},
        {"http://a.com/x%G1y", R"(parse "http://a.com/x%G1y": invalid URL escape "%G1")"},
        {"http://a.com/x#%zz", R"(parse "http://a.com/x#%zz": invalid URL escape "%zz")"},
        {"http://a{b}.com", R"(parse "http://a{b}.com": invalid character "{" in host name)"},
        {"http://a.com:8x/", R"(parse "http://a.com:8x/": invalid port ":8x" after host)"},
        {"http://a.com:看/", R"(parse "http://a.com:看/": invalid port ":看" after host)"},
        {"http://[::1/", R"(parse "http://[::1/": missing ']' in host)"},
        {"http://a b@c.com/", R"(parse "http://a b@c.com/": invalid userinfo)"},
        {"http://a.com/\x01", R"(parse "http://a.com/\x01": invalid control character in URL)"},
        {":x", R"(parse ":x": missing protocol scheme)"},
        {"a:b/c", nullptr},  // a scheme, fine
        {"1a:b", R"(parse "1a:b": first path segment in URL cannot contain colon)"},
    };
    for (const auto& c : cases) {
        auto u = ParseUrl(c.raw);
        // A null error marks an input that has to parse.
        if (c.error == nullptr) {
            EXPECT_TRUE(u.ok()) << c.raw;
            continue;
        }
        ASSERT_FALSE(u.ok()) << c.raw << " -> " << u.value().String();
        EXPECT_EQ(u.error().what(), c.error);
    }
}

TEST(Url, QueryEscape) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A space turns into "+", so a literal "+" has to become "%2B" or the two could not be told
    // apart when decoded. Unlike in a path, "/" is encoded here too.
    const Case cases[] = {
        {"a b", "a+b"},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"https://v.douyin.com/x/?a=1&b=2", "https%3A%2F%2Fv.douyin.com%2Fx%2F%3Fa%3D1%26b%3D2"},
        {"看", "%E7%9C%8B"},
        {"+%", "%2B%25"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(QueryEscape(c.in), c.out) << c.in;
}

TEST(Url, PathEscapes) {
    struct Case {
        const char* in;
        const char* path;     // PathEscape, slashes kept
        const char* segment;  // PathEscape, slashes encoded
        const char* link;     // LinkPathEscape
    };
    // LinkPathEscape leaves "!$&'()*+,;=@" and ":" readable, where PathEscape encodes them. It
    // adds "./" to "a:b" but not to "a/b:c", since a colon after a slash cannot end a scheme.
    const Case cases[] = {
        {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
        {"a/b c", "a/b%20c", "a%2Fb%20c", "a/b%20c"},
        // A name is not an escaped URL: its "%" is a byte like any other.
        {"100%41.txt", "100%2541.txt", "100%2541.txt", "100%2541.txt"},
        {"!$&'()*+,;=@", "%21%24%26%27%28%29%2A%2B%2C%3B%3D%40",
         "%21%24%26%27%28%29%2A%2B%2C%3B%3D%40", "!$&'()*+,;=@"},
        // A relative link whose first segment would read as a scheme.
        {"a:b", "a%3Ab", "a%3Ab", "./a:b"},
        {"a/b:c", "a/b%3Ac", "a%2Fb%3Ac", "a/b:c"},
        {"?#[]\"<>", "%3F%23%5B%5D%22%3C%3E", "%3F%23%5B%5D%22%3C%3E", "%3F%23%5B%5D%22%3C%3E"},
        {"看", "%E7%9C%8B", "%E7%9C%8B", "%E7%9C%8B"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zv::net::PathEscape(c.in), c.path) << c.in;
        // Passing false encodes slashes as well, so "a/b c" becomes the single segment
        // "a%2Fb%20c".
        EXPECT_EQ(zv::net::PathEscape(c.in, false), c.segment) << c.in;
        EXPECT_EQ(zv::net::LinkPathEscape(c.in), c.link) << c.in;
    }
}

TEST(Url, RequestFormDropsFragmentAndEncodesUnsafeQueryBytes) {
    auto u = ParseUrl("http://h/p看?q=a b&r=看%41%zz#frag").value();
    // In the query the space becomes %20 and the non-ASCII character its UTF-8 escapes. The valid
    // %41 is left alone, while the "%" of %zz starts no escape and is itself encoded, giving
    // %25zz.
    EXPECT_EQ(u.RequestForm(), "http://h/p%E7%9C%8B?q=a%20b&r=%E7%9C%8B%41%25zz");
}
