#pragma once
#include <string>

#include "app/models/common/common.hpp"
#include "platform/db/table_fwd.hpp"

namespace settingModel {

// The site settings: the one row of setting_of_sites, also a section of the settings.
struct SettingOfSite : models::Id {
    std::string Title;
    std::string Desc;
    std::string Keywords;
    std::string LogoSrc;
    int64_t LogoSrcType = 0;
    std::string IcoSrc;
    int64_t IcoSrcType = 0;
    bool IsShowLogo = false;
};

const zv::db::Table<SettingOfSite>& SettingOfSiteTable();
inline const zv::db::Table<SettingOfSite>& TableOf(const SettingOfSite&) {
    return SettingOfSiteTable();
}

}  // namespace settingModel
