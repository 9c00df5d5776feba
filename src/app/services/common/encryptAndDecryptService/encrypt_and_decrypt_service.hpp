#pragma once
// The public key and the RSA round trip offered to clients for local testing.
#include <string>

#include "app/common/request/encryptAndDecryptRequest/encrypt_and_decrypt_request.hpp"
#include "platform/core/result.hpp"
#include "platform/json/fields.hpp"

namespace common::encryptAndDecryptService {

// The two texts of a round trip, in the order each answer shows them.
struct Encrypted {
    std::string PlainText;
    std::string EncryptedBase64Str;
};
const zv::json::Fields<Encrypted>& JsonOf(const Encrypted&);

struct Decrypted {
    std::string EncryptedBase64Str;
    std::string PlainText;
};
const zv::json::Fields<Decrypted>& JsonOf(const Decrypted&);

class EncryptAndDecryptService {
  public:
    // The PEM text of the public key file. A missing or unreadable file is unexpected and
    // throws std::runtime_error with the file error's text.
    std::string GetRsaPublicKey() const;

    zv::Result<Encrypted> EncryptByRsaTempTest(
        const encryptAndDecryptRequest::EncryptByRsaTempTest& params) const;
    zv::Result<Decrypted> DecryptByRsaTempTest(
        const encryptAndDecryptRequest::DecryptByRsaTempTest& params) const;
};

// The package's one shared instance; it holds no state.
const EncryptAndDecryptService& Service();

}  // namespace common::encryptAndDecryptService
