/*
 * Checks Base64 in both directions for the standard and URL-safe alphabets, with and without
 * padding. Encoding returns text directly, while decoding returns a result whose error names the
 * offending byte. The decoder is strict about alphabet and padding, and line breaks are the one
 * kind of foreign character the cases show it skipping.
 */
#include "platform/crypto/base64.hpp"

#include <gtest/gtest.h>

using zv::crypto::Base64Alphabet;
using zv::crypto::Base64Decode;
using zv::crypto::Base64Encode;
using zv::crypto::Base64Padding;

namespace {

struct RoundTrip {
    std::string plain;
    std::string standard;
    std::string urlSafe;
};

TEST(Base64, EncodesAndDecodesBothAlphabets) {
    // Lengths 0 to 6 cover each remainder modulo 3. The last two inputs reach the characters in
    // which the alphabets differ: fb ff bf splits into the six-bit values 62, 63, 62, 63, hence
    // "+/+/" or "-_-_".
    const RoundTrip cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg=="},
        {"fo", "Zm8=", "Zm8="},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg=="},
        {"fooba", "Zm9vYmE=", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/", "-_-_"},
        {std::string("\0\x01\xfe", 3), "AAH+", "AAH-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(c.plain), c.standard);
        EXPECT_EQ(Base64Encode(c.plain, Base64Alphabet::UrlSafe), c.urlSafe);
        auto s = Base64Decode(c.standard);
        ASSERT_TRUE(s.ok()) << c.standard << ": " << s.error().what();
        EXPECT_EQ(s.value(), c.plain);
        auto u = Base64Decode(c.urlSafe, Base64Alphabet::UrlSafe);
        ASSERT_TRUE(u.ok()) << c.urlSafe << ": " << u.error().what();
        EXPECT_EQ(u.value(), c.plain);
    }
}

TEST(Base64, SkipsLineBreaks) {
    auto r = Base64Decode("Zm9v\r\nYmFy\n");
    ASSERT_TRUE(r.ok()) << r.error().what();
    EXPECT_EQ(r.value(), "foobar");
    // A line break may fall even between the two padding characters.
    auto padded = Base64Decode("Zg=\n=");
    ASSERT_TRUE(padded.ok()) << padded.error().what();
    EXPECT_EQ(padded.value(), "f");
}

struct BadInput {
    std::string text;
    Base64Alphabet alphabet;
    std::string error;
};

TEST(Base64, RefusesMalformedInputNamingTheByte) {
    // Offsets count from 0. A wrong character is named where it stands, and a group of four cut
    // short without padding by its start, so "Zm9vYg" gives 4. A missing second '=' is reported at
    // the end of the text, 3 for "Zg=", but "Zg=A" gives 2, the '=' itself. A space is refused,
    // unlike a line break.
    const BadInput cases[] = {
        {"Zm9v+A==", Base64Alphabet::UrlSafe, "illegal base64 data at input byte 4"},
        {"Zm9v/A==", Base64Alphabet::UrlSafe, "illegal base64 data at input byte 4"},
        {"Zm9v-A==", Base64Alphabet::Standard, "illegal base64 data at input byte 4"},
        {"Zm 9v", Base64Alphabet::Standard, "illegal base64 data at input byte 2"},
        {"Zm9", Base64Alphabet::Standard, "illegal base64 data at input byte 0"},
        {"Zm9vYg", Base64Alphabet::Standard, "illegal base64 data at input byte 4"},
        {"Zg=", Base64Alphabet::Standard, "illegal base64 data at input byte 3"},
        {"Z===", Base64Alphabet::Standard, "illegal base64 data at input byte 1"},
        {"====", Base64Alphabet::Standard, "illegal base64 data at input byte 0"},
        {"Zg=A", Base64Alphabet::Standard, "illegal base64 data at input byte 2"},
        {"Zg==Zg==", Base64Alphabet::Standard, "illegal base64 data at input byte 4"},
        {"Zm8=x", Base64Alphabet::Standard, "illegal base64 data at input byte 4"},
    };
    for (const auto& c : cases) {
        auto r = Base64Decode(c.text, c.alphabet);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().what(), c.error) << c.text;
    }
}

TEST(Base64, UnpaddedUrlSafeForSignedTokens) {
    // Without padding, two or three characters left over stand for one or two bytes. The bytes fb
    // ff make the values 62, 63 and 60, the last filled up with two zero bits, hence "-_8".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}};
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(Base64Encode(plain, Base64Alphabet::UrlSafe, Base64Padding::Unpadded), text);
        auto r = Base64Decode(text, Base64Alphabet::UrlSafe, Base64Padding::Unpadded);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error().what();
        EXPECT_EQ(r.value(), plain);
    }
    // In this mode '=' is as illegal as '+'. A single character left over carries six bits, too
    // few for a byte, so "Zm9vY" fails at 4.
    const std::pair<std::string, std::string> bad[] = {
        {"Zg==", "illegal base64 data at input byte 2"},
        {"Zm9vY", "illegal base64 data at input byte 4"},
        {"Zm+v", "illegal base64 data at input byte 2"},
    };
    for (const auto& [text, error] : bad) {
        auto r = Base64Decode(text, Base64Alphabet::UrlSafe, Base64Padding::Unpadded);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().what(), error);
    }
}

}  // namespace
