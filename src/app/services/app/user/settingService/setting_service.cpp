/*
 * Answers the site settings from the cache if it can and from the database otherwise. The database
 * row is written to the cache before it is returned, so later calls can be answered without a
 * query.
 */
#include "app/services/app/user/settingService/setting_service.hpp"

#include <nlohmann/json.hpp>

#include "app/services/common/database.hpp"
#include "app/services/common/siteSettingCache/site_setting_cache.hpp"
#include "configuration/deployment.hpp"
#include "platform/db/table.hpp"
#include "platform/json/parse.hpp"
#include "platform/log/diagnostics.hpp"

namespace user::settingService {
namespace {

// The cached row, or the parse message when the text is not the row's JSON.
zv::Result<settingModel::SettingOfSite> ParseCached(const std::string& text) {
    settingModel::SettingOfSite row;
    // Stays empty as long as both steps succeed: parsing the text, then reading the document into
    // the row.
    std::string reason;
    if (auto doc = zv::json::Parse(text); !doc) {
        reason = doc.error().what();
    } else if (auto reading = settingModel::SettingOfSiteTable().FromJson(doc.value(), row)) {
        reason = *reading;
    }
    if (reason.empty()) return row;
    const std::string message =
        "redis获取到的数据解析失败,请联系管理员：" + configuration::Env().SupportUrl;
    // The parse reason goes only to the log; the caller gets the general message.
    zv::log::DiagnosticLine(message + reason);
    return zv::Error(message);
}

}  // namespace

zv::Result<settingModel::SettingOfSite> SettingService::GetSettingOfSite() const {
    if (auto cached = common::siteSettingCache::Read(); cached && !cached->empty()) {
        auto row = ParseCached(*cached);
        // A cached text that cannot be read ends the call with its error, without a database
        // query.
        if (!row) return row;
        // A row without a title counts as not cached.
        if (!row.value().Title.empty()) {
            zv::log::DiagnosticLine("redis存在站点配置缓存数据，直接返回");
            return row;
        }
    }
    zv::log::DiagnosticLine("redis不存在站点配置缓存数据，执行查询数据库");
    auto row = services::FirstRow(settingModel::SettingOfSiteTable());
    if (!row) return zv::Error("获取站点配置失败");
    if (!common::siteSettingCache::Write(common::siteSettingCache::Serialize(row.value())))
        return zv::Error("站点配置缓存设置失败");
    return row;
}

}  // namespace user::settingService
