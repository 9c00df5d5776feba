/*
 * Stores and reads one JSON text in Redis under a fixed key, loading the current client on each
 * call so that a replaced connection is picked up.
 */
#include "app/services/common/siteSettingCache/site_setting_cache.hpp"

#include "global/application.hpp"
#include "global/redis_key.hpp"
#include "platform/db/table.hpp"
#include "platform/redis/client.hpp"

namespace common::siteSettingCache {

std::string Key() {
    return global::Key("setting_of_site");
}

std::string Serialize(const settingModel::SettingOfSite& row) {
    return settingModel::SettingOfSiteTable().JsonText(row);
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
    // A failed read becomes nullopt here; an absent key is already an empty optional inside the
    // result and passes through below.
    if (!got) return std::nullopt;
    return got.value();
}

}  // namespace common::siteSettingCache
