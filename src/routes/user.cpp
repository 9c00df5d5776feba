#include "app/controllers/common/encryptAndDecryptController/encrypt_and_decrypt_controller.hpp"
#include "app/middleware/rateLimiter/limiter.hpp"
#include "routes/routes.hpp"

namespace routes {

void SetUserApiGroupRoutes(zv::http::RouterGroup& group) {
    auto& user = group.Group("/user", {rateLimiter::Limiter("600-M")});
    user.GET("/encrypt_and_decrypt/get_rsa_public_key",
             encryptAndDecryptController::GetRsaPublicKey);
    user.GET("/encrypt_and_decrypt/encrypt_by_rsa_temp_test",
             encryptAndDecryptController::EncryptByRsaTempTest);
    user.GET("/encrypt_and_decrypt/decrypt_by_rsa_temp_test",
             encryptAndDecryptController::DecryptByRsaTempTest);
}

}  // namespace routes
