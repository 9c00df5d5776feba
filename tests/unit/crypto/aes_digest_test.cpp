/*
 * Compares AES-CBC, MD5 and HMAC with results computed elsewhere, and checks size limits,
 * comparison and random bytes. Calls that can fail return a result to test with ok(), whereas the
 * digests return their raw bytes directly. Binary output is turned into Base64 or hex so that it
 * can be compared as text. AES takes whole blocks and adds no padding, which leaves padding to the
 * caller.
 */
#include <gtest/gtest.h>

#include "platform/crypto/aes.hpp"
#include "platform/crypto/base64.hpp"
#include "platform/crypto/digest.hpp"
#include "platform/crypto/random.hpp"

using namespace zv::crypto;

namespace {

// Expected values were computed with Python's cryptography and hashlib/hmac modules.
TEST(AesCbc, RawBlocksMatchAnIndependentImplementation) {
    const std::string key = "K7pQ2mZx9LwR4tVb";
    // Fifteen letters and one more byte fill exactly one 16-byte block, so the ciphertext is 16
    // bytes as well, or 24 characters of Base64.
    const std::string block = std::string(15, 'A') + '\x20';
    auto c = AesCbcEncrypt(key, key, block);
    ASSERT_TRUE(c.ok()) << c.error().what();
    EXPECT_EQ(Base64Encode(c.value(), Base64Alphabet::UrlSafe), "5IaGnCfOvJBnHoUD2Oymlg==");
    auto p = AesCbcDecrypt(key, key, c.value());
    ASSERT_TRUE(p.ok()) << p.error().what();
    EXPECT_EQ(p.value(), block);  // no padding removed by the library
}

TEST(AesCbc, RefusesBadSizes) {
    const std::string k16(16, 'k');
    // Each case breaks one size and keeps the others valid, so the message can only come from that
    // one. Encryption and decryption must refuse it in the same words.
    struct Case {
        std::string key, iv, data, error;
    } cases[] = {
        {"short", k16, std::string(16, 'a'), "invalid AES key size 5"},
        {std::string(17, 'k'), k16, std::string(16, 'a'), "invalid AES key size 17"},
        {k16, "iv", std::string(16, 'a'), "invalid AES IV size 2"},
        {k16, k16, std::string(15, 'a'), "AES input is not a whole number of blocks"},
    };
    for (const auto& c : cases) {
        auto e = AesCbcEncrypt(c.key, c.iv, c.data);
        ASSERT_FALSE(e.ok()) << c.error;
        EXPECT_EQ(e.error().what(), c.error);
        auto d = AesCbcDecrypt(c.key, c.iv, c.data);
        ASSERT_FALSE(d.ok()) << c.error;
        EXPECT_EQ(d.error().what(), c.error);
    }
    // With the 16 bytes used above, these are the three key sizes AES has.
    EXPECT_TRUE(CheckAesKey(std::string(24, 'k')).ok());
    EXPECT_TRUE(CheckAesKey(std::string(32, 'k')).ok());
}

TEST(Digest, Md5AndHmacMatchKnownValues) {
    EXPECT_EQ(HexEncode(Md5("")), "d41d8cd98f00b204e9800998ecf8427e");
    // The text is hashed as its UTF-8 bytes, nine here: three for each Chinese character and one
    // for each letter.
    EXPECT_EQ(HexEncode(Md5("令牌abc")), "d7d6157f193e65b9b8e8da0781b5ff76");
    // The hex is twice the digest size: 64, 96 and 128 characters for SHA-256, SHA-384 and
    // SHA-512.
    struct Case {
        HmacHash hash;
        std::string key, data, hex;
    } cases[] = {
        {HmacHash::Sha256, "secret", "payload",
         "b82fcb791acec57859b989b430a826488ce2e479fdf92326bd0a2e8375a42ba4"},
        {HmacHash::Sha384, "secret", "payload",
         "b3ad9a65fe592cc4af8ed050a58e248896d8c52bbcc0b014a29d83f67a1de44aa077e9f2502123fa2683b9"
         "5b88e20689"},
        {HmacHash::Sha512, "secret", "payload",
         "291ddaaa23cafa3aaae1c9755391f4bef35bbdbcb92739a5618a5c896f6520d2b0d28d2d2987dac97479e3"
         "1214a51d96cfceafa28e46a4f961b63c46352a189e"},
        {HmacHash::Sha256, "", "",
         "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const auto& c : cases) EXPECT_EQ(HexEncode(Hmac(c.hash, c.key, c.data)), c.hex);
}

TEST(Digest, ConstantTimeEqual) {
    EXPECT_TRUE(ConstantTimeEqual("", ""));
    EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEqual("abc", "ab"));
    // The explicit length keeps the zero byte and what follows it. Without it both strings would
    // be just "a", and a comparison that stopped at the zero would go undetected.
    EXPECT_FALSE(ConstantTimeEqual(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(Random, GivesTheRequestedNumberOfDistinctBytes) {
    auto empty = RandomBytes(0);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value(), "");
    auto a = RandomBytes(32);
    auto b = RandomBytes(32);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.value().size(), 32u);
    // Two draws of 256 random bits agree by chance so rarely that equality means a broken source.
    EXPECT_NE(a.value(), b.value());
}

}  // namespace
