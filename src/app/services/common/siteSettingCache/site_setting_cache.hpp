#pragma once
// The Redis copy of the site settings row that the end users read: one JSON text under
// "<prefix>_setting_of_site", rewritten with a 24-hour expiry on every write.
#include <optional>
#include <string>

#include "app/models/settingModel/setting_of_site.hpp"
#include "platform/core/result.hpp"

namespace common::siteSettingCache {

inline constexpr int64_t kExpireSeconds = 24 * 60 * 60;

// "<prefix>_setting_of_site".
std::string Key();

// The row as JSON text, as answers write it.
std::string Serialize(const settingModel::SettingOfSite& row);

// SET with the expiry; false when Redis refuses or is not connected.
bool Write(const std::string& json);

// The cached text; nullopt when absent or when Redis fails (both count as a miss).
std::optional<std::string> Read();

}  // namespace common::siteSettingCache
