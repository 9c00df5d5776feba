/*
 * Serves the public key text and runs RSA encryption and decryption on request texts, returning
 * each result beside its input. Empty input and failed RSA calls come back as error results, while
 * an unreadable key file is thrown. The field tables give both answers their JSON names.
 */
#include "app/services/common/encryptAndDecryptService/encrypt_and_decrypt_service.hpp"

#include <stdexcept>

#include "platform/log/diagnostics.hpp"
#include "utils/encryptAndDecrypt/encrypt_and_decrypt.hpp"
#include "utils/encryptAndDecrypt/key_files.hpp"

namespace common::encryptAndDecryptService {

std::string EncryptAndDecryptService::GetRsaPublicKey() const {
    auto text = encryptAndDecrypt::ReadKeyFile(encryptAndDecrypt::kPublicPemFile);
    if (!text) throw std::runtime_error(text.error().what());
    return std::move(text).value();
}

// Input first, then result; Decrypted lists the same two names the other way round.
const zv::json::Fields<Encrypted>& JsonOf(const Encrypted&) {
    static const auto fields = zv::json::Fields<Encrypted>()
                                   .Field("plain_text", &Encrypted::PlainText)
                                   .Field("encrypted_base64_str", &Encrypted::EncryptedBase64Str);
    return fields;
}

const zv::json::Fields<Decrypted>& JsonOf(const Decrypted&) {
    static const auto fields = zv::json::Fields<Decrypted>()
                                   .Field("encrypted_base64_str", &Decrypted::EncryptedBase64Str)
                                   .Field("plain_text", &Decrypted::PlainText);
    return fields;
}

// Empty text is refused before any RSA call, and an encryption error is passed on unchanged.
zv::Result<Encrypted> EncryptAndDecryptService::EncryptByRsaTempTest(
    const encryptAndDecryptRequest::EncryptByRsaTempTest& params) const {
    if (params.PlainText.empty()) return zv::Error("需要加密的数据不能为空");
    auto encrypted = encryptAndDecrypt::EncryptByRsa(params.PlainText);
    if (!encrypted) return encrypted.error();
    return Encrypted{params.PlainText, std::move(encrypted).value()};
}

// Mirrors EncryptByRsaTempTest: the ciphertext is returned as received, next to the text recovered
// from it.
zv::Result<Decrypted> EncryptAndDecryptService::DecryptByRsaTempTest(
    const encryptAndDecryptRequest::DecryptByRsaTempTest& params) const {
    if (params.EncryptedBase64Str.empty()) return zv::Error("需要解密的数据不能为空");
    zv::log::Diagnostic("需要解密的数据为：", params.EncryptedBase64Str);
    auto plain = encryptAndDecrypt::DecryptByRsa(params.EncryptedBase64Str);
    if (!plain) return plain.error();
    return Decrypted{params.EncryptedBase64Str, std::move(plain).value()};
}

// Constructed on the first call, which the language makes thread-safe, so callers don't depend on
// the order in which files initialise their statics.
const EncryptAndDecryptService& Service() {
    static const EncryptAndDecryptService service;
    return service;
}

}  // namespace common::encryptAndDecryptService
