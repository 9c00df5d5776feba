/*
 * Binds the back office's paths under <group>/admin to their handlers. The order of the calls
 * decides access: the login route is added first, then the token guard, then the rest, which the
 * guard covers. Each handler comes from calling a factory here, at registration, and not once per
 * request.
 */
#include "app/controllers/app/admin/adminController/admin_controller.hpp"
#include "app/controllers/app/admin/botTransferController/bot_transfer_controller.hpp"
#include "app/controllers/app/admin/insightsController/insights_controller.hpp"
#include "app/controllers/app/admin/myBotController/my_bot_controller.hpp"
#include "app/controllers/app/admin/myBotController/user_own_api_trial.hpp"
#include "app/controllers/app/admin/settingController/setting_controller.hpp"
#include "app/controllers/app/admin/uploadController/upload_controller.hpp"
#include "app/middleware/jwt/jwt.hpp"
#include "app/services/common/jwtService/jwt_service.hpp"
#include "routes/routes.hpp"

namespace routes {

namespace myBot = admin::myBotController;

void SetAdminApiGroupRoutes(zv::http::RouterGroup& group) {
    auto& admin = group.Group("/admin");
    // Stands before the guard because a client that is signing in has no token yet. The group's
    // own prefix comes on top, so the path under the ingress is /api/admin/admin/login_by_account.
    admin.POST("/admin/login_by_account", admin::adminController::LoginByAccount());

    // Every route added after the guard needs a valid administrator token.
    admin.UseGate(jwt::AdminJwtAuth(common::jwtService::kAppGuardName));
    // Both hooks are given the same guard name; change it in both together, or the two checks
    // would no longer ask for the same thing.
    admin.UseBeforeBody(jwt::AdminTokenBeforeBody(common::jwtService::kAppGuardName));

    // Upload, the administrators' accounts and the site's settings. Logout is behind the guard,
    // unlike login, so it takes a valid token to call it.
    admin.POST("/image_upload", admin::uploadController::ImageUpload());
    admin.POST("/admin/logout", admin::adminController::Logout());
    admin.GET("/admin/info", admin::adminController::GetAdminInfo());
    admin.PUT("/admin/update_profile", admin::adminController::UpdateProfile());
    admin.PUT("/admin/update_account", admin::adminController::UpdateAccount());
    admin.PUT("/admin/update_password", admin::adminController::UpdatePassword());
    admin.PUT("/admin/update_admin_by_id", admin::adminController::UpdateAdminById());
    admin.GET("/setting/site", admin::settingController::GetSite());
    admin.PUT("/setting/update_site_by_id", admin::settingController::UpdateSiteById());

    // The bot's content follows one pattern: GET reads, POST adds, PUT updates and DELETE removes.
    // The path names the action as well, so a renamed action means a new path for its clients.
    // Buttons have routes for adding, updating and deleting but no GET of their own.
    admin.GET("/my_bot/get_my_bot_default_messages", myBot::GetMyBotDefaultMessages());
    admin.POST("/my_bot/add_my_bot_default_message", myBot::AddMyBotDefaultMessage());
    admin.PUT("/my_bot/update_my_bot_default_message", myBot::UpdateMyBotDefaultMessage());
    admin.DELETE("/my_bot/delete_my_bot_default_message", myBot::DeleteMyBotDefaultMessage());
    admin.POST("/my_bot/add_my_bot_default_message_button", myBot::AddMyBotDefaultMessageButton());
    admin.PUT("/my_bot/update_my_bot_default_message_button",
              myBot::UpdateMyBotDefaultMessageButton());
    admin.DELETE("/my_bot/delete_my_bot_default_message_button",
                 myBot::DeleteMyBotDefaultMessageButton());
    // The user group has a route with this same ending, bound to a handler from another namespace.
    // The /user and /admin prefixes keep the two apart, so a change to one answer does not alter
    // the other route.
    admin.GET("/my_bot/get_my_bot_commands", myBot::GetMyBotCommands());
    admin.POST("/my_bot/add_my_bot_command", myBot::AddMyBotCommand());
    admin.PUT("/my_bot/update_my_bot_command", myBot::UpdateMyBotCommand());
    admin.DELETE("/my_bot/delete_my_bot_command", myBot::DeleteMyBotCommand());
    admin.POST("/my_bot/add_my_bot_command_button", myBot::AddMyBotCommandButton());
    admin.PUT("/my_bot/update_my_bot_command_button", myBot::UpdateMyBotCommandButton());
    admin.DELETE("/my_bot/delete_my_bot_command_button", myBot::DeleteMyBotCommandButton());
    // Custom APIs go deeper than messages and commands: besides buttons they have form items, and
    // those have options. A form item can only be updated through a route of its own, while its
    // options can also be added and deleted.
    admin.GET("/my_bot/get_my_bot_user_own_apis", myBot::GetMyBotUserOwnApis());
    admin.GET("/my_bot/get_my_bot_user_own_apis_health", myBot::GetMyBotUserOwnApisHealth());
    admin.POST("/my_bot/add_my_bot_user_own_api", myBot::AddMyBotUserOwnApi());
    admin.PUT("/my_bot/update_my_bot_user_own_api", myBot::UpdateMyBotUserOwnApi());
    admin.DELETE("/my_bot/delete_my_bot_user_own_api", myBot::DeleteMyBotUserOwnApi());
    admin.POST("/my_bot/add_my_bot_user_own_api_button", myBot::AddMyBotUserOwnApiButton());
    admin.PUT("/my_bot/update_my_bot_user_own_api_button", myBot::UpdateMyBotUserOwnApiButton());
    admin.DELETE("/my_bot/delete_my_bot_user_own_api_button", myBot::DeleteMyBotUserOwnApiButton());
    admin.PUT("/my_bot/update_my_bot_user_own_api_form_item",
              myBot::UpdateMyBotUserOwnApiFormItem());
    admin.POST("/my_bot/add_my_bot_user_own_api_form_item_option",
               myBot::AddMyBotUserOwnApiFormItemOption());
    admin.PUT("/my_bot/update_my_bot_user_own_api_form_item_option",
              myBot::UpdateMyBotUserOwnApiFormItemOption());
    admin.DELETE("/my_bot/delete_my_bot_user_own_api_form_item_option",
                 myBot::DeleteMyBotUserOwnApiFormItemOption());
    // The back office's preview and live test of a custom API, on the chat's own execution code.
    admin.POST("/my_bot/preview_my_bot_user_own_api", myBot::PreviewMyBotUserOwnApi());
    // Trying out an API is an administrators' action and so sits behind the guard; end users get
    // their responses through the user group's get_my_bot_user_own_api_response.
    admin.POST("/my_bot/test_my_bot_user_own_api", myBot::TestMyBotUserOwnApi());
    // The user group has routes for the insights' state and for recording a message; reading the
    // insights is offered only here.
    admin.GET("/insights/get_insights", admin::insightsController::GetInsights());
    // The whole content as one document, and a document's import (a dry run answers the plan).
    admin.GET("/my_bot/export_bot", admin::botTransferController::ExportBot());
    // The dry run shares this path and verb with the real import, so the route alone does not tell
    // whether content will change.
    admin.POST("/my_bot/import_bot", admin::botTransferController::ImportBot());
}

}  // namespace routes
