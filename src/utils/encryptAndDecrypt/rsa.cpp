/*
 * Creates an RSA key pair as two PEM files and uses them to encrypt and decrypt short texts.
 * Encryption loads the public file and returns Base64; decryption loads the private file and takes
 * that Base64 back. The files are the only state the calls share, so they must exist before either
 * is used, and text encrypted under one pair cannot be read after the pair is replaced.
 */
#include "platform/crypto/rsa.hpp"
#include "platform/core/cpu_pool.hpp"
#include "platform/crypto/base64.hpp"
#include "platform/crypto/pem.hpp"
#include "platform/io/whole_file.hpp"
#include "utils/encryptAndDecrypt/encrypt_and_decrypt.hpp"
#include "utils/encryptAndDecrypt/key_files.hpp"

namespace encryptAndDecrypt {
namespace {

constexpr unsigned kRsaBits = 2048;
// This padding takes at least 11 bytes of each block: two fixed bytes, eight or more random ones
// and a zero before the message.
constexpr int kPkcs1v15Overhead = 11;

zv::Error WithCause(const char* prefix, const zv::Error& cause) {
    return zv::Error(std::string(prefix) + cause.what());
}

// Tries the PKIX form that CreateRsaPem writes, then PKCS#1. When both fail, the PKIX error is the
// one reported.
zv::Result<zv::crypto::PKey> LoadPublicKey() {
    auto text = ReadKeyFile(kPublicPemFile);
    if (!text) return WithCause("读取公钥文件失败：", text.error());
    auto block = zv::crypto::PemDecode(text.value());
    if (!block || block->type != kPublicPemType) return zv::Error("无效的公钥PEM块");
    auto key = zv::crypto::ParsePkixPublicKey(block->bytes);
    if (!key) {
        auto pkcs1 = zv::crypto::ParsePkcs1PublicKey(block->bytes);
        if (!pkcs1) return WithCause("解析公钥失败：", key.error());
        return std::move(pkcs1).value();
    }
    // PKIX can also carry other kinds of key, such as elliptic-curve ones, so the kind is checked
    // here; PKCS#1 describes RSA keys only and needs no such check.
    if (!zv::crypto::IsRsaKey(key.value())) return zv::Error("公钥类型断言失败");
    return std::move(key).value();
}

// Accepts PKCS#1 only, and does not compare the block's type, so the bytes alone decide whether
// the key loads.
zv::Result<zv::crypto::PKey> LoadPrivateKey() {
    auto text = ReadKeyFile(kPrivatePemFile);
    if (!text) return WithCause("读取私钥文件失败：", text.error());
    auto block = zv::crypto::PemDecode(text.value());
    if (!block) return zv::Error("密钥文件解析失败：no PEM block found");
    auto key = zv::crypto::ParsePkcs1PrivateKey(block->bytes);
    if (!key) return WithCause("密钥文件解析失败：", key.error());
    return std::move(key).value();
}

}  // namespace

// The pair is generated and both DER forms are made before the disk is touched, so a failure up to
// there leaves the existing files as they were.
zv::Status CreateRsaPem() {
    auto key = zv::crypto::GenerateRsaKey(kRsaBits);
    if (!key) return key.error();
    auto privateDer = zv::crypto::MarshalPkcs1PrivateKey(key.value());
    if (!privateDer) return privateDer.error();
    auto publicDer = zv::crypto::MarshalPkixPublicKey(key.value());
    if (!publicDer) return publicDer.error();

    if (auto bad = EnsureKeyDir(kRsaDir, 0700); !bad.ok()) return bad;
    const std::string privatePem = zv::crypto::PemEncode({kPrivatePemType, privateDer.value()});
    if (auto bad = zv::io::WriteOwnerOnly(kPrivatePemFile, privatePem); !bad.ok()) return bad;

    if (auto bad = EnsureKeyDir(kRsaDir, 0700); !bad.ok()) return bad;
    const std::string publicPem = zv::crypto::PemEncode({kPublicPemType, publicDer.value()});
    return zv::io::WriteWholeFile(kPublicPemFile, publicPem, 0666, false);
}

zv::Result<std::string> EncryptByRsa(std::string_view plaintextStr) {
    auto key = LoadPublicKey();
    if (!key) return key.error();
    // The limit follows the loaded key, not kRsaBits. A 2048-bit key gives 2048 / 8 - 11 = 245
    // bytes, which is 81 Chinese characters at three bytes each.
    const int limit = zv::crypto::KeyBits(key.value()) / 8 - kPkcs1v15Overhead;
    if (static_cast<long long>(plaintextStr.size()) > limit) return zv::Error("明文太长，无法加密");
    auto cipher = zv::crypto::RsaPkcs1v15Encrypt(key.value(), plaintextStr);
    if (!cipher) return WithCause("加密失败：", cipher.error());
    return zv::crypto::Base64Encode(cipher.value());
}

zv::Result<std::string> DecryptByRsa(std::string_view encryptedBase64Str) {
    auto key = LoadPrivateKey();
    if (!key) return key.error();
    auto cipher = zv::crypto::Base64Decode(encryptedBase64Str);
    if (!cipher) return WithCause("Base64解码加密的字符串失败：", cipher.error());
    // The private-key operation is far slower than the public one, so it runs on the CPU pool
    // while encryption stays on the calling thread.
    auto plain = zv::core::RunOnCpuPool(
        [&] { return zv::crypto::RsaPkcs1v15Decrypt(key.value(), cipher.value()); });
    if (!plain) return WithCause("解密失败：", plain.error());
    return std::move(plain).value();
}

}  // namespace encryptAndDecrypt
