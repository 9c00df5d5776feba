#pragma once
// RSA keys through OpenSSL's EVP interfaces: generation, DER encodings, PKCS#1 v1.5.
#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace zv::crypto {

struct PKeyFree {
    void operator()(EVP_PKEY* key) const;
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;

// Two primes, public exponent 65537, from the system's random source.
Result<PKey> GenerateRsaKey(unsigned bits);

// DER encodings: PKCS#1 RSAPrivateKey, and PKIX SubjectPublicKeyInfo of the public half.
Result<std::string> MarshalPkcs1PrivateKey(const PKey& key);
Result<std::string> MarshalPkixPublicKey(const PKey& key);

// Parsers of whole DER inputs (trailing bytes are refused). A PKIX key may be of any type.
Result<PKey> ParsePkixPublicKey(std::string_view der);
Result<PKey> ParsePkcs1PublicKey(std::string_view der);
Result<PKey> ParsePkcs1PrivateKey(std::string_view der);

bool IsRsaKey(const PKey& key);
int KeyBits(const PKey& key);

Result<std::string> RsaPkcs1v15Encrypt(const PKey& publicKey, std::string_view plaintext);
Result<std::string> RsaPkcs1v15Decrypt(const PKey& privateKey, std::string_view ciphertext);

}  // namespace zv::crypto
