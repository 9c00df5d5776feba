#include "app/controllers/app/admin/settingController/setting_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/admin/settingService/setting_service.hpp"
#include "platform/db/table.hpp"  // the row's JSON form

namespace admin::settingController {

using settingService::SettingService;

void GetSite(zv::http::Context& c) {
    endpoint::Handle(c, "获取站点设置成功", settingService::Service, &SettingService::GetSite);
}

void UpdateSiteById(zv::http::Context& c) {
    endpoint::Handle(c, "更新成功", settingService::Service, &SettingService::UpdateSite);
}

}  // namespace admin::settingController
