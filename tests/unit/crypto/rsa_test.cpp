/*
 * Exercises RSA key generation, the PKCS#1 and PKIX encodings and PKCS#1 v1.5 encryption, first
 * against themselves and then against the Python fixtures. The suite tests share one generated
 * key, marshal or encrypt with it and feed the result back through the matching parser or
 * decryptor. Wrong encodings, trailing bytes and altered ciphertext must come back as errors. The
 * interoperability test uses no generated key, so it also catches a mistake made the same way in
 * both directions.
 */
#include "platform/crypto/rsa.hpp"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>

#include "platform/crypto/base64.hpp"
#include "platform/crypto/pem.hpp"
#include "rsa_fixtures.hpp"

using namespace zv::crypto;

namespace {

// Uses EXPECT because ASSERT cannot return from a function with a result. A block that does not
// decode yields an empty string, which then fails in the caller's parser too.
std::string Der(std::string_view pem) {
    auto block = PemDecode(pem);
    EXPECT_TRUE(block.has_value());
    return block ? block->bytes : std::string();
}

// The same private key wrapped in PKCS#8, which the PKCS#1 parser must refuse.
std::string Pkcs8(const PKey& key) {
    std::unique_ptr<OSSL_ENCODER_CTX, void (*)(OSSL_ENCODER_CTX*)> ctx(
        OSSL_ENCODER_CTX_new_for_pkey(key.get(), OSSL_KEYMGMT_SELECT_KEYPAIR, "DER",
                                      "PrivateKeyInfo", nullptr),
        OSSL_ENCODER_CTX_free);
    // Starting from null makes the encoder allocate the buffer itself, so it has to be released
    // with OPENSSL_free once copied.
    unsigned char* raw = nullptr;
    size_t size = 0;
    EXPECT_EQ(OSSL_ENCODER_to_data(ctx.get(), &raw, &size), 1);
    std::string out(reinterpret_cast<const char*>(raw), size);
    OPENSSL_free(raw);
    return out;
}

class RsaKeys : public ::testing::Test {
  protected:
    // Generating a 2048-bit key is slow, so it happens once per suite; tests get it as const and
    // must not depend on each other's order.
    static void SetUpTestSuite() {
        auto k = GenerateRsaKey(2048);
        ASSERT_TRUE(k.ok()) << k.error().what();
        key_ = new PKey(std::move(k).value());
    }
    static void TearDownTestSuite() {
        delete key_;
        key_ = nullptr;
    }
    static const PKey& Key() { return *key_; }

  private:
    static PKey* key_;
};
PKey* RsaKeys::key_ = nullptr;

TEST_F(RsaKeys, GeneratedKeyHasTheRequestedShape) {
    EXPECT_TRUE(IsRsaKey(Key()));
    EXPECT_EQ(KeyBits(Key()), 2048);
    BIGNUM* e = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(Key().get(), OSSL_PKEY_PARAM_RSA_E, &e), 1);
    EXPECT_EQ(BN_get_word(e), 65537u);
    BN_free(e);
}

TEST_F(RsaKeys, EncodingsRoundTripAndAreNotInterchangeable) {
    auto priv = MarshalPkcs1PrivateKey(Key());
    auto pub = MarshalPkixPublicKey(Key());
    ASSERT_TRUE(priv.ok()) << priv.error().what();
    ASSERT_TRUE(pub.ok()) << pub.error().what();

    auto privBack = ParsePkcs1PrivateKey(priv.value());
    ASSERT_TRUE(privBack.ok()) << privBack.error().what();
    auto pubBack = ParsePkixPublicKey(pub.value());
    ASSERT_TRUE(pubBack.ok()) << pubBack.error().what();
    // EVP_PKEY_eq compares the public parts, so a public key can equal a private one. It has
    // negative results for errors, hence the comparison with 1.
    EXPECT_EQ(EVP_PKEY_eq(privBack.value().get(), Key().get()), 1);
    EXPECT_EQ(EVP_PKEY_eq(pubBack.value().get(), Key().get()), 1);

    EXPECT_FALSE(ParsePkcs1PublicKey(pub.value()).ok());  // PKIX is not PKCS#1
    EXPECT_FALSE(ParsePkixPublicKey(priv.value()).ok());
    EXPECT_FALSE(ParsePkcs1PrivateKey(pub.value()).ok());
    EXPECT_FALSE(ParsePkcs1PrivateKey(priv.value() + "x").ok());  // trailing byte
    EXPECT_FALSE(ParsePkcs1PrivateKey(Pkcs8(Key())).ok());
    auto trailing = ParsePkixPublicKey(pub.value() + "x");
    ASSERT_FALSE(trailing.ok());
    EXPECT_EQ(trailing.error().what(), "trailing data after public key");
}

TEST_F(RsaKeys, GarbageFailsWithTheLibraryReason) {
    // The second input announces a SEQUENCE of 3 bytes but carries 2, so it is cut short; the
    // first is empty.
    for (std::string_view der : {std::string_view(""), std::string_view("\x30\x03\x02\x01")}) {
        auto a = ParsePkixPublicKey(der);
        auto b = ParsePkcs1PublicKey(der);
        auto c = ParsePkcs1PrivateKey(der);
        ASSERT_FALSE(a.ok() || b.ok() || c.ok());
        EXPECT_FALSE(a.error().what().empty());
        EXPECT_FALSE(c.error().what().empty());
    }
}

TEST_F(RsaKeys, Pkcs1v15RoundTripIsRandomised) {
    const std::string plain = "你好，RSA";
    auto c1 = RsaPkcs1v15Encrypt(Key(), plain);
    auto c2 = RsaPkcs1v15Encrypt(Key(), plain);
    ASSERT_TRUE(c1.ok() && c2.ok());
    // Ciphertext is as long as the modulus: 2048 / 8 = 256 bytes. Random padding makes the two
    // differ.
    EXPECT_EQ(c1.value().size(), 256u);
    EXPECT_NE(c1.value(), c2.value());
    for (const auto& c : {c1.value(), c2.value()}) {
        auto p = RsaPkcs1v15Decrypt(Key(), c);
        ASSERT_TRUE(p.ok()) << p.error().what();
        EXPECT_EQ(p.value(), plain);
    }
    // The padding takes at least 11 bytes, so 256 - 11 = 245 is the longest message that fits.
    EXPECT_TRUE(RsaPkcs1v15Encrypt(Key(), std::string(245, 'a')).ok());
    EXPECT_FALSE(RsaPkcs1v15Encrypt(Key(), std::string(246, 'a')).ok());
}

TEST_F(RsaKeys, TamperedCiphertextIsAnErrorNotGarbage) {
    auto c = RsaPkcs1v15Encrypt(Key(), "x");
    ASSERT_TRUE(c.ok());
    std::string bad = c.value();
    // One flipped bit spoils the padding after decryption. OpenSSL can answer that with made-up
    // plaintext (implicit rejection); this test demands an error.
    bad[100] ^= 1;
    auto p = RsaPkcs1v15Decrypt(Key(), bad);
    ASSERT_FALSE(p.ok());
    EXPECT_FALSE(p.error().what().empty());
    EXPECT_FALSE(RsaPkcs1v15Decrypt(Key(), "short").ok());
}

TEST(RsaInterop, KeysAndCiphertextFromPython) {
    auto priv = ParsePkcs1PrivateKey(Der(fixtures::kPythonPrivatePem));
    ASSERT_TRUE(priv.ok()) << priv.error().what();
    auto cipher = Base64Decode(fixtures::kPythonCiphertext);
    ASSERT_TRUE(cipher.ok());
    auto plain = RsaPkcs1v15Decrypt(priv.value(), cipher.value());
    ASSERT_TRUE(plain.ok()) << plain.error().what();
    EXPECT_EQ(plain.value(), fixtures::kPythonPlaintext);

    auto pub = ParsePkcs1PublicKey(Der(fixtures::kPythonPkcs1PublicPem));
    ASSERT_TRUE(pub.ok()) << pub.error().what();
    EXPECT_EQ(EVP_PKEY_eq(pub.value().get(), priv.value().get()), 1);
    // PKIX wraps the key with an algorithm identifier, which the bare PKCS#1 form lacks.
    EXPECT_FALSE(ParsePkixPublicKey(Der(fixtures::kPythonPkcs1PublicPem)).ok());

    auto ec = ParsePkixPublicKey(Der(fixtures::kEcPublicPem));
    ASSERT_TRUE(ec.ok()) << ec.error().what();
    EXPECT_FALSE(IsRsaKey(ec.value()));
}

}  // namespace
