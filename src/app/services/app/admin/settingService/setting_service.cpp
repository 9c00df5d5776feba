#include "app/services/app/admin/settingService/setting_service.hpp"

#include "app/services/common/database.hpp"

namespace settingService {

zv::Result<settingModel::SettingOfSite> SettingService::SetSettingOfSite() const {
    auto row = services::FirstRow(settingModel::SettingOfSiteTable());
    if (!row) {
        global::Log().Error("获取站点设置参数失败" + row.error().what());
        return zv::Error("获取站点设置参数失败");
    }
    global::App().Config.SettingOfSite.store(row.value());
    global::Log().Info("初始化站点设置");
    return row;
}

}  // namespace settingService
