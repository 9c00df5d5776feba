/*
 * Checks how JWTs are signed, encoded and parsed. SignHS256 and EncodeClaims are compared with
 * exact texts, and tokens it issues are parsed back. For the refusals, Make assembles tokens from
 * any header, claims, hash and key, including combinations that SignHS256 does not produce. Parse
 * receives the key and the current time as arguments, so the time claims can be tested to the
 * second against the fixed kNow.
 */
#include "platform/jwt/token.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/base64.hpp"
#include "platform/crypto/digest.hpp"

namespace {

using zv::crypto::HmacHash;

constexpr const char* kKey = "k3y-for-tests";
constexpr int64_t kNow = 1700000000;

// The segments of a JWT use the URL-safe alphabet without padding; with any other variant the
// hand-made tokens would not be well formed.
std::string B64(std::string_view bytes) {
    return zv::crypto::Base64Encode(bytes, zv::crypto::Base64Alphabet::UrlSafe,
                                    zv::crypto::Base64Padding::Unpadded);
}

// A token from its header and claims texts, signed with the given hash (none: no signature).
std::string Make(const std::string& header, const std::string& claims,
                 std::optional<HmacHash> hash = HmacHash::Sha256, std::string key = kKey) {
    // The MAC covers the two encoded segments and the dot between them, not the JSON texts.
    std::string input = B64(header) + "." + B64(claims);
    // The hash is chosen independently of the header's "alg", so a test can make the two disagree.
    // Without a hash the signature is empty but its dot remains, leaving three segments.
    std::string sig = hash ? B64(zv::crypto::Hmac(*hash, key, input)) : "";
    return input + "." + sig;
}

const std::string kHS256 = R"({"alg":"HS256","typ":"JWT"})";
// At kNow the token started 1000 seconds ago and has 100 left, so a refusal of these claims is not
// due to time.
const std::string kClaims = R"({"exp":1700000100,"jti":"7","iss":"app","nbf":1699999000})";

// Any change in claim order, spacing or header text alters the encoded segments, and with them the
// signature.
TEST(JwtToken, IssuedTokenHasFixedBytes) {
    zv::jwt::Claims c;
    c.ExpiresAt = 1700604800;
    c.Id = "42";
    c.Issuer = "app";
    c.NotBefore = 1699999000;
    // Computed independently (Python hmac/base64) for these claims and key.
    EXPECT_EQ(zv::jwt::SignHS256(c, kKey).Raw,
              "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
              "eyJleHAiOjE3MDA2MDQ4MDAsImp0aSI6IjQyIiwiaXNzIjoiYXBwIiwibmJmIjoxNjk5OTk5MDAwfQ."
              "n4UPL2oE1tscN9R6XTsMv9MQr8fG3kvpbNQXBoUtCKQ");
}

TEST(JwtToken, ClaimsInRegisteredOrderWithoutEmptyOnes) {
    // Filled by position: audience, expiry, id, issued-at, issuer, not-before, subject, which is
    // also the order in which they are written.
    zv::jwt::Claims all{"aud", 5, "j\"d", 6, "<iss>", 7, "sub"};
    EXPECT_EQ(
        zv::jwt::EncodeClaims(all),
        R"({"aud":"aud","exp":5,"jti":"j\"d","iat":6,"iss":"\u003ciss\u003e","nbf":7,"sub":"sub"})");
    EXPECT_EQ(zv::jwt::EncodeClaims({}), "{}");
    zv::jwt::Claims some;
    some.Issuer = "app";
    // Zero is what counts as unset, not anything below one, so a negative time is still written.
    some.NotBefore = -3;
    EXPECT_EQ(zv::jwt::EncodeClaims(some), R"({"iss":"app","nbf":-3})");
}

TEST(JwtToken, SignedTokenParsesBack) {
    zv::jwt::Claims c;
    c.ExpiresAt = kNow + 60;
    c.Id = "9";
    c.Issuer = "app";
    c.NotBefore = kNow - 1000;
    auto token = zv::jwt::SignHS256(c, kKey);
    // kNow lies between the two time claims set above, as Parse checks them as well as the
    // signature.
    auto parsed = zv::jwt::Parse(token.Raw, kKey, kNow);
    ASSERT_TRUE(parsed) << parsed.error().what();
    EXPECT_EQ(parsed.value().Alg, "HS256");
    EXPECT_EQ(parsed.value().Typ, "JWT");
    EXPECT_EQ(parsed.value().claims.Id, "9");
    EXPECT_EQ(parsed.value().claims.ExpiresAt, kNow + 60);
    EXPECT_EQ(parsed.value().Raw, token.Raw);
    EXPECT_EQ(parsed.value().Signature, token.Signature);
}

TEST(JwtToken, EveryHmacOfTheFamilyVerifies) {
    // The first element names std::pair so that the list has an element type; the braced ones
    // after it convert to that type.
    for (auto [alg, hash] : {std::pair{"HS256", HmacHash::Sha256},
                             {"HS384", HmacHash::Sha384},
                             {"HS512", HmacHash::Sha512}}) {
        std::string header = std::string(R"({"alg":")") + alg + R"(","typ":"JWT"})";
        auto parsed = zv::jwt::Parse(Make(header, kClaims, hash), kKey, kNow);
        ASSERT_TRUE(parsed) << alg << ": " << parsed.error().what();
        EXPECT_EQ(parsed.value().Alg, alg);
    }
}

TEST(JwtToken, TamperedTokensFail) {
    const std::string good = Make(kHS256, kClaims);
    const size_t d1 = good.find('.');
    const size_t d2 = good.rfind('.');
    std::string flippedPayload = good;
    // Swaps in A, or B where an A already stood, so the character always changes and stays within
    // the base64 alphabet.
    flippedPayload[d1 + 3] = flippedPayload[d1 + 3] == 'A' ? 'B' : 'A';
    std::string flippedSig = good;
    // An early character is changed on purpose: 32 bytes fill 43 characters with two bits to
    // spare, so a change to the last one might touch only unused bits.
    flippedSig[d2 + 2] = flippedSig[d2 + 2] == 'A' ? 'B' : 'A';
    // Another token's signature on these claims (same header, other claims).
    std::string otherClaims = Make(kHS256, R"({"exp":1700000100,"jti":"1","iss":"app"})");
    // The first part stops before its second dot and the other part starts with its own, so the
    // result has exactly one there.
    std::string spliced = good.substr(0, d2) + otherClaims.substr(otherClaims.rfind('.'));
    struct Case {
        const char* name;
        std::string token;
    };
    // Most entries built by Make carry a correct HS256 MAC under kKey, so the signature does not
    // explain their refusal: the header or the claims must. For example, 18446744073709551615 is
    // 2^64 - 1, too large for a signed 64-bit expiry.
    const std::vector<Case> cases = {
        {"payload byte changed", flippedPayload},
        {"signature byte changed", flippedSig},
        {"signature of other claims", spliced},
        {"signature cut short", good.substr(0, good.size() - 4)},
        {"signature missing", good.substr(0, d2 + 1)},
        {"other secret", Make(kHS256, kClaims, HmacHash::Sha256, "another-secret")},
        {"alg none, no signature", Make(R"({"alg":"none","typ":"JWT"})", kClaims, std::nullopt)},
        {"alg none with a valid MAC", Make(R"({"alg":"none","typ":"JWT"})", kClaims)},
        {"alg RS256 with a MAC under the secret", Make(R"({"alg":"RS256","typ":"JWT"})", kClaims)},
        {"alg ES256", Make(R"({"alg":"ES256","typ":"JWT"})", kClaims)},
        {"alg in lower case", Make(R"({"alg":"hs256","typ":"JWT"})", kClaims)},
        {"alg missing", Make(R"({"typ":"JWT"})", kClaims)},
        {"alg not a text", Make(R"({"alg":256,"typ":"JWT"})", kClaims)},
        {"HS384 header over an HS256 MAC", Make(R"({"alg":"HS384","typ":"JWT"})", kClaims)},
        {"header not JSON", Make("{alg:HS256}", kClaims)},
        {"header an array", Make(R"(["HS256"])", kClaims)},
        {"claims not JSON", Make(kHS256, "exp=1")},
        {"claims an array", Make(kHS256, "[1]")},
        {"exp a text", Make(kHS256, R"({"exp":"1700000100"})")},
        {"exp a fraction", Make(kHS256, R"({"exp":1700000100.5})")},
        {"exp beyond 64 bits", Make(kHS256, R"({"exp":18446744073709551615})")},
        {"iss a number", Make(kHS256, R"({"exp":1700000100,"iss":7})")},
        {"aud a list", Make(kHS256, R"({"exp":1700000100,"aud":["a"]})")},
        {"two segments", good.substr(0, d2)},
        {"four segments", good + ".x"},
        {"padded part", good.substr(0, d1) + "==" + good.substr(d1)},
        {"empty text", ""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(zv::jwt::Parse(c.token, kKey, kNow)) << c.name;
    }
    // The counterpart to the loop: the unaltered token passes with the same key and time, so the
    // refusals come from the alterations.
    ASSERT_TRUE(zv::jwt::Parse(good, kKey, kNow));
}

TEST(JwtToken, EmptyKeyVerifiesNothing) {
    // The token is signed with the same empty key, so its MAC would match; it is the empty key
    // itself that must be refused.
    EXPECT_FALSE(zv::jwt::Parse(Make(kHS256, kClaims, HmacHash::Sha256, ""), "", kNow));
}

TEST(JwtToken, TimeClaimBoundaries) {
    struct Case {
        std::string claims;
        bool valid;
    };
    const std::string n = std::to_string(kNow);
    const std::string before = std::to_string(kNow - 1);
    const std::string after = std::to_string(kNow + 1);
    // Each limit includes its own second: a token with exp equal to kNow passes and one with kNow
    // - 1 does not, while nbf and iat pass at kNow and fail at kNow + 1. Null is treated like an
    // absent claim, but -1 is a real time long past.
    const std::vector<Case> cases = {
        {R"({"exp":)" + n + "}", true},  // valid during its last second
        {R"({"exp":)" + before + "}", false},
        {R"({"nbf":)" + n + "}", true},
        {R"({"nbf":)" + after + "}", false},
        {R"({"iat":)" + n + "}", true},
        {R"({"iat":)" + after + "}", false},
        {R"({"exp":0,"nbf":0,"iat":0})", true},  // zero counts as absent
        {R"({"exp":null,"nbf":null})", true},
        {"{}", true},
        {R"({"exp":-1})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bool(zv::jwt::Parse(Make(kHS256, c.claims), kKey, kNow)), c.valid) << c.claims;
    }
}

TEST(JwtToken, UnknownClaimsAreIgnored) {
    auto parsed =
        zv::jwt::Parse(Make(kHS256, R"({"exp":1700000100,"role":"root","iss":"app"})"), kKey, kNow);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed.value().claims.Issuer, "app");
}

}  // namespace
