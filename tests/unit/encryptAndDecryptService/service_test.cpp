/*
 * Checks the service that sits on top of the RSA functions: how it reports a missing public key,
 * refuses empty input and prints what it decrypts. Every test starts in an empty temporary
 * directory, so key files exist only after the test itself calls CreateRsaPem.
 */
#include "app/services/common/encryptAndDecryptService/encrypt_and_decrypt_service.hpp"

#include <gtest/gtest.h>

#include "../support/captured_stdout.hpp"

#include <fstream>
#include <stdexcept>

#include "../encryptAndDecrypt/temp_cwd.hpp"
#include "platform/log/diagnostics.hpp"
#include "utils/encryptAndDecrypt/encrypt_and_decrypt.hpp"

using common::encryptAndDecryptService::Service;

namespace {

class EncryptAndDecryptServiceTest : public ::testing::Test {
  protected:
    testing_support::TempCwd cwd_;
};

TEST_F(EncryptAndDecryptServiceTest, PublicKeyIsTheFileTextOrAnUnwindingFailure) {
    // A missing file comes out as an exception here, unlike the other two operations, which return
    // a Result. FAIL ends the test if nothing is thrown.
    try {
        Service().GetRsaPublicKey();
        FAIL() << "expected an exception";
    } catch (const std::runtime_error& e) {
        // rfind with position 0 tests for a prefix; the system's own error text after it is left
        // open.
        EXPECT_EQ(std::string(e.what()).rfind("open storage/app/private/rsa/public.pem: ", 0), 0u)
            << e.what();
    }
    ASSERT_TRUE(encryptAndDecrypt::CreateRsaPem().ok());
    std::ifstream in(encryptAndDecrypt::kPublicPemFile);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(Service().GetRsaPublicKey(), file);
    EXPECT_TRUE(file.starts_with("-----BEGIN rsa PUBLIC KEY-----\n"));
}

TEST_F(EncryptAndDecryptServiceTest, EmptyInputsAreRefusedBeforeAnyKeyIsRead) {
    // No key files exist yet, so getting this message and not a file error shows that the input is
    // checked first.
    auto e = Service().EncryptByRsaTempTest({""});
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().what(), "需要加密的数据不能为空");
    auto d = Service().DecryptByRsaTempTest({""});
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error().what(), "需要解密的数据不能为空");
    // Without key files the operations pass the file errors on.
    auto noKey = Service().EncryptByRsaTempTest({"x"});
    ASSERT_FALSE(noKey.ok());
    EXPECT_TRUE(noKey.error().what().starts_with("读取公钥文件失败：")) << noKey.error().what();
}

TEST_F(EncryptAndDecryptServiceTest, RoundTripPrintsTheCiphertextItDecrypts) {
    ASSERT_TRUE(encryptAndDecrypt::CreateRsaPem().ok());
    auto c = Service().EncryptByRsaTempTest({"测试文本"});
    ASSERT_TRUE(c.ok()) << c.error().what();
    // The diagnostics switch is global. It is saved here and restored before the next ASSERT, so a
    // failure can't leave it on for later tests.
    const bool was = zv::log::DiagnosticsEnabled();
    zv::log::SetDiagnostics(true);
    // Capture starts after encryption, so the output compared below belongs to decryption alone.
    zvtest::CaptureStdout();
    auto p = Service().DecryptByRsaTempTest({c.value().EncryptedBase64Str});
    const std::string out = zvtest::CapturedStdout();
    zv::log::SetDiagnostics(was);
    ASSERT_TRUE(p.ok()) << p.error().what();
    EXPECT_EQ(p.value().PlainText, "测试文本");
    EXPECT_EQ(c.value().PlainText, "测试文本");
    EXPECT_EQ(out, "需要解密的数据为： " + c.value().EncryptedBase64Str + "\n");
}

}  // namespace
