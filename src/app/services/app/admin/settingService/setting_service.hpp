#pragma once
#include "app/models/settingModel/setting_of_site.hpp"
#include "platform/core/result.hpp"

namespace settingService {

class SettingService {
public:
    // Copies the first site-settings row into the settings.
    zv::Result<settingModel::SettingOfSite> SetSettingOfSite() const;
};

inline const SettingService Service;

}  // namespace settingService
