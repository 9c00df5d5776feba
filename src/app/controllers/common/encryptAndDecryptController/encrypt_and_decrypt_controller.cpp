#include "app/controllers/common/encryptAndDecryptController/encrypt_and_decrypt_controller.hpp"

#include "app/common/response/response.hpp"
#include "app/services/common/encryptAndDecryptService/encrypt_and_decrypt_service.hpp"
#include "global/errors.hpp"

namespace encryptAndDecryptController {

using encryptAndDecryptService::Service;

void GetRsaPublicKey(zv::http::Context& c) {
    response::Success(c, "RSA公钥获取成功", Service().GetRsaPublicKey());
}

void EncryptByRsaTempTest(zv::http::Context& c) {
    std::string plain = c.Query("plain_text");
    auto encrypted = Service().EncryptByRsaTempTest(plain);
    if (!encrypted) {
        return response::Fail(c, global::Errors.BusinessError.ErrorCode,
                              encrypted.error().what());
    }
    response::Success(c,
                      "RSA临时加密成功（此接口本地开发测试时使用，生产环境禁止明文传输隐私数据）",
                      {{"plain_text", plain}, {"encrypted_base64_str", encrypted.value()}});
}

void DecryptByRsaTempTest(zv::http::Context& c) {
    std::string encrypted = c.Query("encrypted_base64_str");
    auto plain = Service().DecryptByRsaTempTest(encrypted);
    if (!plain) {
        return response::Fail(c, global::Errors.BusinessError.ErrorCode, plain.error().what());
    }
    response::Success(c,
                      "RSA临时解密成功（此接口本地开发测试时使用，生产环境禁止明文传输隐私数据）",
                      {{"encrypted_base64_str", encrypted}, {"plain_text", plain.value()}});
}

}  // namespace encryptAndDecryptController
