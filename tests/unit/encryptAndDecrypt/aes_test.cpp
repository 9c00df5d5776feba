/*
 * Checks AES-CBC encryption at two levels: the Base64 functions, which use the deployment key, and
 * the padding and cipher steps beneath them, which take their key or block size as arguments. The
 * deployment key is put into the environment during static initialisation, before any test body
 * runs. Known pairs are checked in both directions, then come damaged inputs, unusual padding
 * counts and wrong keys.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "configuration/deployment.hpp"
#include "platform/crypto/base64.hpp"
#include "utils/encryptAndDecrypt/encrypt_and_decrypt.hpp"

using namespace encryptAndDecrypt;

namespace {

// Expected ciphertexts were computed with Python's cryptography package (AES-128-CBC, IV = key,
// PKCS#7, URL-safe Base64).
constexpr const char* kKey = "K7pQ2mZx9LwR4tVb";

// The deployment key is read once per process; fix it before anything reads it.
const bool kKeySet = [] { return ::setenv("ZV_AES_KEY", kKey, 1) == 0; }();

// Stops a test at once if the key in use is not kKey, since every expected ciphertext under this
// fixture depends on it.
class Aes : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kKeySet);
        ASSERT_EQ(configuration::AesKey(), kKey) << "the AES key was loaded before this test";
    }
};

struct Vector {
    std::string plain;
    std::string cipher;
};

// The lengths cover the block edges: 16 characters grow to 32 bytes, and 33 grow to 48, which
// encode to 64 characters without any =.
const Vector kVectors[] = {
    {"a", "J0y2rYAEGvsRgzsVCYvm4A=="},
    {"hello world", "gmYDdkazeRiIE_mCs-PUnA=="},
    {"0123456789ABCDEF", "I0HfA-ze_gGPFvydngJEyp4M6a5qQf6o_vaVK-5zgC4="},
    {"你好，世界", "z2vQa_oXc7FLvAUqiyhWmw=="},
    {"13800138000", "r2A1G_p90GMauVgcRR29yg=="},
    {"user@example.com", "yGQEIpX0jCPqrIh723hr5a5HpYtJS8YjyP_Ms2ZEPfY="},
    {std::string(33, 'x'), "-ZkroX6G1yMRriI3yTvoM-9j5YSdw7pSnRMkuaPhUuSxdl1a9qiumrCsRxdr-4gi"},
};

TEST_F(Aes, MatchesIndependentVectorsBothWays) {
    for (const auto& v : kVectors) {
        auto c = EncryptByAes(v.plain);
        ASSERT_TRUE(c.ok()) << c.error().what();
        EXPECT_EQ(c.value(), v.cipher) << v.plain;
        auto p = DecryptByAes(v.cipher);
        ASSERT_TRUE(p.ok()) << v.cipher << ": " << p.error().what();
        EXPECT_EQ(p.value(), v.plain);
    }
}

TEST_F(Aes, EmptyStaysEmptyAndEqualPlaintextsGiveEqualCiphertexts) {
    // Empty text skips the cipher in both directions; with padding it would have become a whole
    // block.
    for (auto r : {EncryptByAes(""), DecryptByAes("")}) {
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value(), "");
    }
    auto a = EncryptByAes("same text");
    auto b = EncryptByAes("same text");
    ASSERT_TRUE(a.ok() && b.ok());
    // The IV is the key and not random, so equal texts under one key encrypt alike.
    EXPECT_EQ(a.value(), b.value());
    auto block = EncryptByAes("exactly16bytes!!");
    ASSERT_TRUE(block.ok());
    // 16 bytes of text and 16 of padding make 32, and Base64 turns those into 44 characters.
    EXPECT_EQ(block.value().size(), 44u);  // a full padding block is added
}

struct Refusal {
    std::string input;
    std::string error;
};

TEST_F(Aes, RefusesBadCiphertexts) {
    // Two stages can refuse. The decoder names the offset of the bad byte, such as 13 for the
    // slash in the first case; the shared message covers decoded data that is not whole blocks or
    // whose padding count is too large.
    const Refusal cases[] = {
        // The standard alphabet is the decoder's business.
        {"gmYDdkazeRiIE/mCs+PUnA==", "illegal base64 data at input byte 13"},
        {"gmYDdkazeRiIE_mCs-PUnA", "illegal base64 data at input byte 20"},
        {"YWJj", "加解密字符串错误！"},                      // 3 bytes
        {"AAAAAAAAAAAAAAAAAAAAAAA=", "加解密字符串错误！"},  // 17 bytes
        {"gmYDdkazeRiIE_mCs-PUnA==YQ==", "illegal base64 data at input byte 24"},
        // One block whose last plaintext byte is 32, larger than the 16 bytes of data.
        {"5IaGnCfOvJBnHoUD2Oymlg==", "加解密字符串错误！"},
    };
    for (const auto& c : cases) {
        auto r = DecryptByAes(c.input);
        ASSERT_FALSE(r.ok()) << c.input;
        EXPECT_EQ(r.error().what(), c.error) << c.input;
    }
}

TEST_F(Aes, TrustsOnlyThePaddingCount) {
    // The last byte alone says how many bytes to drop, and the others are not compared with it. A
    // count of 17 in 32 bytes leaves 15, though it is more than one block; a count of 0 keeps all
    // 16 bytes, the final zero byte included.
    struct Case {
        std::string cipher;
        std::string plain;
    } cases[] = {
        {"yaFYBTdxV9wIJk2IwDEw4A==", ""},                           // 15 x 'A', then 16
        {"ZeBcDk7pO2IvSX3tLmEUMQ==", std::string(15, 'A') + '\0'},  // count 0 removes nothing
        {"L5t3lvTqX5P1TSxqiTNOkpWSi6fwIt4f4QHsW3mae5Y=", std::string(15, 'B')},  // count 17
    };
    for (const auto& c : cases) {
        auto r = DecryptByAes(c.cipher);
        ASSERT_TRUE(r.ok()) << c.cipher << ": " << r.error().what();
        EXPECT_EQ(r.value(), c.plain) << c.cipher;
    }
}

TEST(AesSteps, Pkcs7PaddingTable) {
    // The padding length is block - size % block, and each added byte holds that number: "abc"
    // gets 13 bytes of 0x0d for 16, or 5 of 0x05 for 8. A full block gets another whole one, so
    // there is always a count to read back.
    struct Case {
        std::string data;
        size_t block;
        std::string padded;
    } cases[] = {
        {"", 16, std::string(16, '\x10')},
        {"abc", 16, "abc" + std::string(13, '\x0d')},
        {std::string(15, 'a'), 16, std::string(15, 'a') + '\x01'},
        {std::string(16, 'a'), 16, std::string(16, 'a') + std::string(16, '\x10')},
        {"abc", 8, "abc" + std::string(5, '\x05')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pkcs7Padding(c.data, c.block), c.padded);
        auto back = pkcs7UnPadding(c.padded);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back.value(), c.data);
    }
    // Empty data has no last byte to read, and a count of 4 is more than the 3 bytes present.
    for (std::string bad : {std::string(), std::string("ab\x04", 3)}) {
        auto r = pkcs7UnPadding(bad);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().what(), "加解密字符串错误！");
    }
}

TEST(AesSteps, KeyIsAnArgumentAndItsSizeIsChecked) {
    // 32 bytes select AES-256, where the deployment key's 16 select AES-128.
    const std::string key256 = "0123456789abcdef0123456789abcdef";
    auto c = aesEncrypt("aes-256 too", key256);  // the key's first 16 bytes are the IV
    ASSERT_TRUE(c.ok()) << c.error().what();
    EXPECT_EQ(zv::crypto::Base64Encode(c.value(), zv::crypto::Base64Alphabet::UrlSafe),
              "a1LGfYT1NMAN7lekKtheng==");
    auto p = aesDecrypt(c.value(), key256);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.value(), "aes-256 too");
    auto other = aesDecrypt(c.value(), kKey);
    // A wrong key usually breaks the padding, but the last byte may happen to form a usable count.
    // Either result is accepted as long as the text does not come back.
    EXPECT_TRUE(!other.ok() || other.value() != "aes-256 too");

    auto bad = aesEncrypt("x", "short");
    ASSERT_FALSE(bad.ok());
    // The 5 is the length of "short" in bytes.
    EXPECT_EQ(bad.error().what(), "invalid AES key size 5");
    auto badDecrypt = aesDecrypt("", "short");  // the key is checked first
    ASSERT_FALSE(badDecrypt.ok());
    EXPECT_EQ(badDecrypt.error().what(), "invalid AES key size 5");
}

}  // namespace
