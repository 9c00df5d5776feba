#pragma once
#include "app/common/request/admin/settingRequest/setting_request.hpp"
#include "app/models/settingModel/setting_of_site.hpp"
#include "platform/core/result.hpp"

namespace admin::settingService {

class SettingService {
  public:
    // Copies the first site-settings row into the settings.
    zv::Result<settingModel::SettingOfSite> SetSettingOfSite() const;
    // The first row, straight from the database.
    zv::Result<settingModel::SettingOfSite> GetSite() const;
    // Changes title and desc of the row with this id, then the cache and the in-memory copy.
    zv::Result<settingModel::SettingOfSite> UpdateSite(
        const settingRequest::UpdateSite& params) const;
};

inline const SettingService Service;

}  // namespace admin::settingService
