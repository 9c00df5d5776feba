#include "app/controllers/app/user/settingController/setting_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/user/settingService/setting_service.hpp"
#include "platform/db/table.hpp"  // the row's JSON form

namespace user::settingController {

using settingService::SettingService;

void GetSettingOfSite(zv::http::Context& c) {
    endpoint::Handle(c, "获取站点设置成功", settingService::Service,
                     &SettingService::GetSettingOfSite);
}

}  // namespace user::settingController
