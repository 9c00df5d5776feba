#pragma once
#include "app/models/settingModel/setting_of_site.hpp"
#include "platform/core/result.hpp"

namespace user::settingService {

class SettingService {
  public:
    // The site settings through the Redis cache: a cached row with a title is answered as it
    // is, otherwise the first row is read and cached for 24 hours.
    zv::Result<settingModel::SettingOfSite> GetSettingOfSite() const;
};

inline const SettingService Service;

}  // namespace user::settingService
