/*
 * Reads the first jwt row and publishes it in the shared settings. If the read fails, the cause is
 * logged and the settings keep what they held before.
 */
#include "app/services/app/admin/jwtService/jwt_service.hpp"

#include "app/services/common/database.hpp"
#include "app/services/common/loadedSettings/loaded_settings.hpp"
#include "global/application.hpp"

namespace admin::jwtService {

zv::Result<jwtModel::Jwt> JwtService::SetJwt() const {
    auto row = services::FirstRow(jwtModel::JwtTable());
    if (!row) {
        global::Log().Error("获取jwt参数失败" + row.error().what());
        return zv::Error("获取jwt参数失败");
    }
    common::loadedSettings::Jwt().store(row.value());
    global::Log().Info("初始化jwt");
    return row;
}

}  // namespace admin::jwtService
