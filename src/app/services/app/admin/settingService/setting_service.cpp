/*
 * Reads and updates the site settings, which live in a database row, a cache entry and an
 * in-memory copy. Loading fills the in-memory copy from the first row, while an update goes
 * through row, cache and memory in that order. A plain read touches the database alone.
 */
#include "app/services/app/admin/settingService/setting_service.hpp"

#include "app/services/common/database.hpp"
#include "app/services/common/loadedSettings/loaded_settings.hpp"
#include "app/services/common/siteSettingCache/site_setting_cache.hpp"
#include "global/application.hpp"

namespace admin::settingService {

zv::Result<settingModel::SettingOfSite> SettingService::SetSettingOfSite() const {
    auto row = services::FirstRow(settingModel::SettingOfSiteTable());
    if (!row) {
        // The database's reason goes to the log; the caller gets the fixed text without it.
        global::Log().Error("获取站点设置参数失败" + row.error().what());
        return zv::Error("获取站点设置参数失败");
    }
    common::loadedSettings::SettingOfSite().store(row.value());
    global::Log().Info("初始化站点设置");
    return row;
}

zv::Result<settingModel::SettingOfSite> SettingService::GetSite() const {
    auto row = services::FirstRow(settingModel::SettingOfSiteTable());
    if (!row) return zv::Error("获取站点配置失败");
    return row;
}

zv::Result<settingModel::SettingOfSite> SettingService::UpdateSite(
    const settingRequest::UpdateSite& params) const {
    const auto& table = settingModel::SettingOfSiteTable();
    auto db = services::DB();
    if (!db) return zv::Error("获取站点信息配置失败");
    auto row = table.Find().Where("id = ?", {params.Id}).First(*db.value());
    if (!row) return zv::Error("获取站点信息配置失败");
    auto& site = row.value();
    site.Title = params.Title;
    site.Desc = params.Desc;
    if (!table.Save(*db.value(), site).ok()) return zv::Error("保存站点信息配置失败");

    // Runs after the save, so the cache never gets values the database refused. If this write
    // fails, the call returns with the row already saved and the in-memory copy unchanged.
    if (!common::siteSettingCache::Write(common::siteSettingCache::Serialize(site)))
        return zv::Error("站点信息配置缓存设置失败");
    common::loadedSettings::SettingOfSite().store(site);
    return row;
}

}  // namespace admin::settingService
