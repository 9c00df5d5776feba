/*
 * Exercises CreateRsaPem, EncryptByRsa and DecryptByRsa through the key files they share. Those
 * files are found by paths relative to the working directory, so the fixture gives each test a
 * temporary directory and writes a known pair there first. Tests then replace, damage or delete a
 * file between calls and compare results or error text, which works only because the functions
 * look at the files again on each call. Error messages are part of the checked behaviour: fixed
 * ones are compared whole, those ending in a variable cause by prefix.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "../crypto/rsa_fixtures.hpp"
#include "platform/crypto/pem.hpp"
#include "platform/crypto/rsa.hpp"
#include "temp_cwd.hpp"
#include "utils/encryptAndDecrypt/encrypt_and_decrypt.hpp"

using namespace encryptAndDecrypt;

namespace {

// A file that can't be opened reads as an empty string, so a missing file shows up in the caller's
// comparison and not here.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content of the file but creates no directories; the parent must exist
// already.
void Spit(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The mask drops the file type bits of st_mode and keeps the permission bits, so the result
// compares directly with values such as 0600. If stat fails, the test is marked failed and the
// result is 0.
mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

mode_t CurrentUmask() {
    // umask can be read only by setting it, so it is 0 for a moment and then put back. The value
    // belongs to the whole process: a file created by another thread in between would get wider
    // permissions.
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// Each test works in its own directory; one key pair, made once, is copied in.
class RsaPem : public ::testing::Test {
  protected:
    // The temporary directory goes away when this function returns; the static strings carry the
    // PEM text on to the tests, which saves generating a pair in every SetUp.
    static void SetUpTestSuite() {
        testing_support::TempCwd cwd;
        ASSERT_TRUE(CreateRsaPem().ok());
        privatePem_ = Slurp(kPrivatePemFile);
        publicPem_ = Slurp(kPublicPemFile);
    }

    // cwd_ is built with the fixture object, before SetUp runs, so these relative paths already
    // land in the test's own directory.
    void SetUp() override {
        std::filesystem::create_directories(kRsaDir);
        Spit(kPrivatePemFile, privatePem_);
        Spit(kPublicPemFile, publicPem_);
    }

    static std::string privatePem_;
    static std::string publicPem_;
    testing_support::TempCwd cwd_;
};
std::string RsaPem::privatePem_;
std::string RsaPem::publicPem_;

// The ASSERT leaves only this helper, not the calling test. It must come first, because error() is
// meant for a failed result.
void ExpectError(const zv::Result<std::string>& r, std::string_view prefix) {
    ASSERT_FALSE(r.ok()) << "expected an error starting with " << prefix;
    EXPECT_TRUE(r.error().what().starts_with(prefix)) << r.error().what();
}

TEST_F(RsaPem, CreatedFilesHoldTheRightBlocksAndModes) {
    // Removes what SetUp wrote, so that CreateRsaPem has to make the directories as well as the
    // files.
    std::filesystem::remove_all("storage");
    ASSERT_TRUE(CreateRsaPem().ok());
    // Expected modes follow the umask of the machine: with 022 the directories stay 0700 and the
    // public file becomes 0644. The private file is expected to be 0600 with no allowance for the
    // mask.
    EXPECT_EQ(Mode(kRsaDir), 0700 & ~CurrentUmask());
    EXPECT_EQ(Mode("storage/app/private"), 0700 & ~CurrentUmask());
    EXPECT_EQ(Mode(kPrivatePemFile), 0600u);
    EXPECT_EQ(Mode(kPublicPemFile), 0666 & ~CurrentUmask());

    const std::string priv = Slurp(kPrivatePemFile);
    const std::string pub = Slurp(kPublicPemFile);
    EXPECT_TRUE(priv.starts_with("-----BEGIN rsa PRIVATE KEY-----\n")) << priv;
    EXPECT_TRUE(pub.starts_with("-----BEGIN rsa PUBLIC KEY-----\n")) << pub;
    EXPECT_TRUE(pub.ends_with("-----END rsa PUBLIC KEY-----\n")) << pub;
    auto privKey = zv::crypto::ParsePkcs1PrivateKey(zv::crypto::PemDecode(priv)->bytes);
    auto pubKey = zv::crypto::ParsePkixPublicKey(zv::crypto::PemDecode(pub)->bytes);
    ASSERT_TRUE(privKey.ok() && pubKey.ok());
    EXPECT_EQ(zv::crypto::KeyBits(pubKey.value()), 2048);
    // EVP_PKEY_eq returns 1 on a match, and here compares a private key with a public one, which
    // shows that both files belong to the same pair.
    EXPECT_EQ(EVP_PKEY_eq(privKey.value().get(), pubKey.value().get()), 1);

    // A second run replaces the pair, keeping the private key's mode strict.
    ::chmod(kPrivatePemFile, 0644);
    ASSERT_TRUE(CreateRsaPem().ok());
    EXPECT_NE(Slurp(kPrivatePemFile), priv);
    EXPECT_EQ(Mode(kPrivatePemFile), 0600u);
}

TEST_F(RsaPem, CreationFailsWhenTheDirectoryCannotBeChecked) {
    std::filesystem::remove_all("storage");
    // With a plain file where a directory belongs, stat fails with "Not a directory" and not with
    // "No such file", so this can't be taken for a directory that has yet to be made.
    Spit("storage", "a file in the way");
    auto bad = CreateRsaPem();
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().what(), "stat storage/app/private/rsa: Not a directory");
}

TEST_F(RsaPem, RoundTripsWithRandomisedCiphertexts) {
    // The samples are ASCII, multi-byte text and 245 bytes, the longest plaintext a 2048-bit key
    // takes here: 256 bytes less 11 for padding.
    for (const std::string& plain :
         {std::string("hello"), std::string("你好，世界"), std::string(245, 'z')}) {
        auto c1 = EncryptByRsa(plain);
        auto c2 = EncryptByRsa(plain);
        // The message picks whichever of the two results failed, since only that one has an error
        // to print.
        ASSERT_TRUE(c1.ok() && c2.ok()) << (c1.ok() ? c2 : c1).error().what();
        EXPECT_NE(c1.value(), c2.value());
        // Base64 turns each 3 bytes into 4 characters, rounding up: 256 bytes need 86 groups, and
        // 86 * 4 = 344.
        EXPECT_EQ(c1.value().size(), 344u);  // 256 bytes in standard Base64
        for (const auto& c : {c1.value(), c2.value()}) {
            auto p = DecryptByRsa(c);
            ASSERT_TRUE(p.ok()) << p.error().what();
            EXPECT_EQ(p.value(), plain);
        }
    }
}

TEST_F(RsaPem, PlaintextLimitCountsBytes) {
    std::string chinese81, chinese82;
    // This character takes 3 bytes in UTF-8, so 81 of them make 243 bytes and fit, while 82 make
    // 246 and don't. A limit that counted characters would let both through.
    for (int i = 0; i < 81; ++i) chinese81 += "汉";
    chinese82 = chinese81 + "汉";
    struct Case {
        std::string plain;
        bool ok;
    } cases[] = {{"", true},
                 {std::string(245, 'a'), true},
                 {std::string(246, 'a'), false},
                 {chinese81, true},    // 243 bytes
                 {chinese82, false}};  // 246 bytes
    for (const auto& c : cases) {
        auto r = EncryptByRsa(c.plain);
        EXPECT_EQ(r.ok(), c.ok) << c.plain.size() << " bytes";
        // Reads the error only where a failure was both expected and received; a mismatch has
        // already been reported above.
        if (!c.ok && !r.ok()) {
            EXPECT_EQ(r.error().what(), "明文太长，无法加密");
        }
    }
}

TEST_F(RsaPem, CiphertextOfAnEarlierKeyPairNoLongerDecrypts) {
    auto c = EncryptByRsa("before restart");
    ASSERT_TRUE(c.ok());
    // Overwrites the pair on disk, so the ciphertext now meets a private key it wasn't made for.
    ASSERT_TRUE(CreateRsaPem().ok());
    ExpectError(DecryptByRsa(c.value()), "解密失败：");
    // The message must go on after the prefix, so the underlying cause is not lost.
    EXPECT_GT(DecryptByRsa(c.value()).error().what().size(), std::string("解密失败：").size());
}

TEST_F(RsaPem, DecryptionFailures) {
    // Made while both key files are intact, so the later failures come from the private key file
    // and not from the ciphertext.
    auto good = EncryptByRsa("x");
    ASSERT_TRUE(good.ok());
    std::string spaced = good.value();
    for (char& ch : spaced) {
        if (ch == '+') ch = ' ';  // what an unescaped query string delivers
    }
    spaced += " ";  // never a valid character, even without a "+" above
    ExpectError(DecryptByRsa(spaced), "Base64解码加密的字符串失败：illegal base64 data");
    // This input and the empty one get through the Base64 stage and fail in decryption, as the
    // different prefix shows.
    ExpectError(DecryptByRsa("YWJj"), "解密失败：");
    ExpectError(DecryptByRsa(""), "解密失败：");

    Spit(kPrivatePemFile, "no armour here");
    ExpectError(DecryptByRsa(good.value()), "密钥文件解析失败：");
    // A well-formed block with the right label but unusable content gives the same prefix as a
    // file with no block at all.
    Spit(kPrivatePemFile, zv::crypto::PemEncode({"rsa PRIVATE KEY", "garbage"}));
    ExpectError(DecryptByRsa(good.value()), "密钥文件解析失败：");
    std::filesystem::remove(kPrivatePemFile);
    ExpectError(DecryptByRsa(good.value()),
                "读取私钥文件失败：open storage/app/private/rsa/private.pem: ");
}

TEST_F(RsaPem, EncryptionFailures) {
    struct Case {
        std::string publicPem;
        std::string error;  // exact, or a prefix when it ends with "："
    } cases[] = {
        {"", "无效的公钥PEM块"},
        {"-----BEGIN PUBLIC KEY-----\nYWJj\n-----END PUBLIC KEY-----\n", "无效的公钥PEM块"},
        {zv::crypto::PemEncode({"RSA PUBLIC KEY", "abc"}), "无效的公钥PEM块"},
        {zv::crypto::PemEncode({"rsa PUBLIC KEY", "abc"}), "解析公钥失败："},
        {std::string(fixtures::kEcPublicPem), "公钥类型断言失败"},
    };
    // The cases fail one stage further on each time: no block or a wrong label, then content that
    // doesn't parse, then a key of the wrong type. The label is case-sensitive, so "RSA PUBLIC
    // KEY" is refused where "rsa PUBLIC KEY" goes on to parsing.
    for (const auto& c : cases) {
        Spit(kPublicPemFile, c.publicPem);
        auto r = EncryptByRsa("x");
        ASSERT_FALSE(r.ok()) << c.error;
        if (c.error.ends_with("：")) {
            EXPECT_TRUE(r.error().what().starts_with(c.error)) << r.error().what();
            EXPECT_GT(r.error().what().size(), c.error.size());
        } else {
            EXPECT_EQ(r.error().what(), c.error);
        }
    }
    std::filesystem::remove(kPublicPemFile);
    ExpectError(EncryptByRsa("x"), "读取公钥文件失败：open storage/app/private/rsa/public.pem: ");
}

TEST_F(RsaPem, AcceptsKeysMadeElsewhere) {
    // A PKCS#1 public key is the fallback when PKIX parsing fails.
    Spit(kPublicPemFile, fixtures::kPythonPkcs1PublicPem);
    Spit(kPrivatePemFile, fixtures::kPythonPrivatePem);
    auto c = EncryptByRsa("往返");
    ASSERT_TRUE(c.ok()) << c.error().what();
    auto p = DecryptByRsa(c.value());
    ASSERT_TRUE(p.ok()) << p.error().what();
    EXPECT_EQ(p.value(), "往返");
    // The ciphertext comes from the fixtures and not from EncryptByRsa, so encryption and
    // decryption can't pass merely by sharing the same mistake.
    auto python = DecryptByRsa(fixtures::kPythonCiphertext);
    ASSERT_TRUE(python.ok()) << python.error().what();
    EXPECT_EQ(python.value(), fixtures::kPythonPlaintext);
}

}  // namespace
