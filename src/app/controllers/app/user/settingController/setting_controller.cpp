/*
 * Binds the user side's site settings route to its own setting service.
 */
#include "app/controllers/app/user/settingController/setting_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/user/settingService/setting_service.hpp"
#include "platform/db/table.hpp"  // the row's JSON form

namespace user::settingController {

using settingService::SettingService;

// Shares its success text with the back office's GetSite, but runs a different service's method.
zv::http::Endpoint GetSettingOfSite() {
    return endpoint::Declare("获取站点设置成功", settingService::Service,
                             &SettingService::GetSettingOfSite);
}

}  // namespace user::settingController
