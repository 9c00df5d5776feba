#pragma once
// AES for short texts stored at rest, and the RSA key pair kept in two files.
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace encryptAndDecrypt {

// Relative to the working directory.
inline constexpr const char* kRsaDir = "storage/app/private/rsa";
inline constexpr const char* kPrivatePemFile = "storage/app/private/rsa/private.pem";
inline constexpr const char* kPublicPemFile = "storage/app/private/rsa/public.pem";
inline constexpr const char* kPrivatePemType = "rsa PRIVATE KEY";
inline constexpr const char* kPublicPemType = "rsa PUBLIC KEY";

// AES-CBC with the deployment key (IV = key), PKCS#7, URL-safe Base64 text. Empty stays empty.
zv::Result<std::string> EncryptByAes(std::string_view str);
zv::Result<std::string> DecryptByAes(std::string_view str);

// The steps, with the key as an argument.
std::string pkcs7Padding(std::string_view data, size_t blockSize);
zv::Result<std::string> pkcs7UnPadding(std::string_view data);
zv::Result<std::string> aesEncrypt(std::string_view data, std::string_view key);
zv::Result<std::string> aesDecrypt(std::string_view data, std::string_view key);

// Writes a fresh 2048-bit key pair to the two files.
zv::Status CreateRsaPem();

// PKCS#1 v1.5 with the key files, read again on every call; standard Base64 ciphertext text.
zv::Result<std::string> EncryptByRsa(std::string_view plaintextStr);
zv::Result<std::string> DecryptByRsa(std::string_view encryptedBase64Str);

}  // namespace encryptAndDecrypt
