/*
 * Binds the end users' paths under <group>/user to their handlers. The rate limiter is attached
 * before the first route, so all of them pass through it. Unlike the admin group, this one
 * attaches no token guard.
 */
#include "app/controllers/app/user/insightsController/insights_controller.hpp"
#include "app/controllers/app/user/myBotController/my_bot_controller.hpp"
#include "app/controllers/app/user/settingController/setting_controller.hpp"
#include "app/controllers/common/encryptAndDecryptController/encrypt_and_decrypt_controller.hpp"
#include "app/middleware/rateLimiter/limiter.hpp"
#include "routes/routes.hpp"

namespace routes {

void SetUserApiGroupRoutes(zv::http::RouterGroup& group) {
    auto& user = group.Group("/user");
    // A gate covers the routes added after it, so a route placed above this call would go
    // unlimited.
    user.UseGate(rateLimiter::Limiter("600-M"));
    user.GET("/encrypt_and_decrypt/get_rsa_public_key",
             common::encryptAndDecryptController::GetRsaPublicKey());
    user.GET("/encrypt_and_decrypt/encrypt_by_rsa_temp_test",
             common::encryptAndDecryptController::EncryptByRsaTempTest());
    user.GET("/encrypt_and_decrypt/decrypt_by_rsa_temp_test",
             common::encryptAndDecryptController::DecryptByRsaTempTest());
    user.GET("/my_bot/random_girl_video", user::myBotController::RandomGirlVideo());
    user.GET("/my_bot/random_image", user::myBotController::RandomImage());
    user.GET("/setting/get_setting_of_site", user::settingController::GetSettingOfSite());
    user.GET("/my_bot/get_bot_profile", user::myBotController::GetBotProfile());
    // These reads share their path endings with the admin group but use the user controllers.
    // Adding, updating and deleting the same content is registered only in the admin group.
    user.GET("/my_bot/get_my_bot_commands", user::myBotController::GetMyBotCommands());
    user.GET("/my_bot/get_my_bot_default_messages",
             user::myBotController::GetMyBotDefaultMessages());
    user.GET("/my_bot/get_my_bot_user_own_apis", user::myBotController::GetMyBotUserOwnApis());
    user.POST("/my_bot/get_my_bot_user_own_api_response",
              user::myBotController::GetMyBotUserOwnApiResponse());
    user.GET("/my_bot/get_my_bot_user_own_apis_price",
             user::myBotController::GetMyBotUserOwnApisPrice());
    // What each chat message led to, kept only when the deployment keeps insights.
    user.GET("/insights/get_insights_state", user::insightsController::GetInsightsState());
    // Clients send their records here; the matching read, /insights/get_insights, is registered
    // only in the admin group, behind its token guard.
    user.POST("/insights/record_message", user::insightsController::RecordMessage());
}

}  // namespace routes
