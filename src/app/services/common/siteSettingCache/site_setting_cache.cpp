#include "app/services/common/siteSettingCache/site_setting_cache.hpp"

#include "configuration/deployment.hpp"
#include "global/application.hpp"
#include "global/redis_key.hpp"
#include "platform/db/table.hpp"
#include "platform/log/diagnostics.hpp"
#include "platform/redis/client.hpp"

namespace siteSettingCache {

std::string Key() {
    return global::Key("setting_of_site");
}

zv::Result<std::string> Serialize(const settingModel::SettingOfSite& row) {
    try {
        return settingModel::SettingOfSiteTable().ToJson(row).dump();
    } catch (const std::exception& e) {
        const std::string message =
            "数据序列化存储失败,请联系管理员：" + configuration::Env().SupportUrl;
        zv::log::DiagnosticLine(message + e.what());
        return zv::Error(message);
    }
}

bool Write(const std::string& json) {
    auto redis = global::App().Redis.load();
    if (!redis) return false;
    auto set = redis->Set(Key(), json, kExpireSeconds);
    return set.ok() && set.value();
}

std::optional<std::string> Read() {
    auto redis = global::App().Redis.load();
    if (!redis) return std::nullopt;
    auto got = redis->Get(Key());
    if (!got) return std::nullopt;
    return got.value();
}

}  // namespace siteSettingCache
