#pragma once
// The settings sections that the installation follow-up loads from the database, beside the
// built-in settings: the token settings and the site settings. Each is replaced whole while
// requests read it, so a reader sees the old or the new set, never a mixture.
#include "app/models/jwtModel/jwt.hpp"
#include "app/models/settingModel/setting_of_site.hpp"
#include "platform/core/published.hpp"

namespace common::loadedSettings {

zv::Published<jwtModel::Jwt>& Jwt();
zv::Published<settingModel::SettingOfSite>& SettingOfSite();

}  // namespace common::loadedSettings
