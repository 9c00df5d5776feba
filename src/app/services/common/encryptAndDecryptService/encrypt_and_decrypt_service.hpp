#pragma once
// The public key and the RSA round trip offered to clients for local testing.
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace encryptAndDecryptService {

class EncryptAndDecryptService {
  public:
    // The PEM text of the public key file. A missing or unreadable file is unexpected and
    // throws std::runtime_error with the file error's text.
    std::string GetRsaPublicKey() const;

    zv::Result<std::string> EncryptByRsaTempTest(std::string_view plainText) const;
    zv::Result<std::string> DecryptByRsaTempTest(std::string_view encryptedBase64Str) const;
};

// The package's one shared instance; it holds no state.
const EncryptAndDecryptService& Service();

}  // namespace encryptAndDecryptService
