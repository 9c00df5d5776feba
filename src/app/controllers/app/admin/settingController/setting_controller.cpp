/*
 * Binds the back office's read and update of the site settings to the admin setting service, with
 * Declare's default options for both.
 */
#include "app/controllers/app/admin/settingController/setting_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/admin/settingService/setting_service.hpp"
#include "platform/db/table.hpp"  // the row's JSON form

namespace admin::settingController {

using admin::settingService::SettingService;

zv::http::Endpoint GetSite() {
    return endpoint::Declare("获取站点设置成功", admin::settingService::Service,
                             &SettingService::GetSite);
}

// The service method is UpdateSite, without the ById of this handler's name.
zv::http::Endpoint UpdateSiteById() {
    return endpoint::Declare("更新成功", admin::settingService::Service,
                             &SettingService::UpdateSite);
}

}  // namespace admin::settingController
