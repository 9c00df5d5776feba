#include "app/services/common/encryptAndDecryptService/encrypt_and_decrypt_service.hpp"

#include <stdexcept>

#include "platform/log/diagnostics.hpp"
#include "utils/encryptAndDecrypt/encrypt_and_decrypt.hpp"
#include "utils/encryptAndDecrypt/key_files.hpp"

namespace encryptAndDecryptService {

std::string EncryptAndDecryptService::GetRsaPublicKey() const {
    auto text = encryptAndDecrypt::ReadKeyFile(encryptAndDecrypt::kPublicPemFile);
    if (!text) throw std::runtime_error(text.error().what());
    return std::move(text).value();
}

zv::Result<std::string> EncryptAndDecryptService::EncryptByRsaTempTest(
    std::string_view plainText) const {
    if (plainText.empty()) return zv::Error("需要加密的数据不能为空");
    return encryptAndDecrypt::EncryptByRsa(plainText);
}

zv::Result<std::string> EncryptAndDecryptService::DecryptByRsaTempTest(
    std::string_view encryptedBase64Str) const {
    if (encryptedBase64Str.empty()) return zv::Error("需要解密的数据不能为空");
    zv::log::Diagnostic("需要解密的数据为：", encryptedBase64Str);
    return encryptAndDecrypt::DecryptByRsa(encryptedBase64Str);
}

const EncryptAndDecryptService& Service() {
    static const EncryptAndDecryptService service;
    return service;
}

}  // namespace encryptAndDecryptService
