/*
 * Owns the two process-wide settings holders, each constructed on the first call and returned by
 * reference, so callers share one instance.
 */
#include "app/services/common/loadedSettings/loaded_settings.hpp"

namespace common::loadedSettings {

zv::Published<jwtModel::Jwt>& Jwt() {
    static zv::Published<jwtModel::Jwt> settings;
    return settings;
}

zv::Published<settingModel::SettingOfSite>& SettingOfSite() {
    static zv::Published<settingModel::SettingOfSite> settings;
    return settings;
}

}  // namespace common::loadedSettings
