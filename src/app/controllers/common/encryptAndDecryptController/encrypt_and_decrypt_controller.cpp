/*
 * Builds three endpoints, each from a success message, the service and the member function to run.
 * Service() is called here, while the endpoint is being built. The messages of the two temporary
 * RSA calls say they serve local development only and that private data must not travel in plain
 * text in production.
 */
#include "app/controllers/common/encryptAndDecryptController/encrypt_and_decrypt_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/common/encryptAndDecryptService/encrypt_and_decrypt_service.hpp"

namespace common::encryptAndDecryptController {

using common::encryptAndDecryptService::EncryptAndDecryptService;
using common::encryptAndDecryptService::Service;

zv::http::Endpoint GetRsaPublicKey() {
    return endpoint::Declare("RSA公钥获取成功", Service(),
                             &EncryptAndDecryptService::GetRsaPublicKey);
}

zv::http::Endpoint EncryptByRsaTempTest() {
    return endpoint::Declare(
        "RSA临时加密成功（此接口本地开发测试时使用，生产环境禁止明文传输隐私数据）", Service(),
        &EncryptAndDecryptService::EncryptByRsaTempTest);
}

zv::http::Endpoint DecryptByRsaTempTest() {
    return endpoint::Declare(
        "RSA临时解密成功（此接口本地开发测试时使用，生产环境禁止明文传输隐私数据）", Service(),
        &EncryptAndDecryptService::DecryptByRsaTempTest);
}

}  // namespace common::encryptAndDecryptController
