#include "app/services/app/admin/jwtService/jwt_service.hpp"

#include "app/services/common/database.hpp"
#include "global/application.hpp"

namespace jwtService {

zv::Result<jwtModel::Jwt> JwtService::SetJwt() const {
    auto row = services::FirstRow(jwtModel::JwtTable());
    if (!row) {
        global::Log().Error("获取jwt参数失败" + row.error().what());
        return zv::Error("获取jwt参数失败");
    }
    global::App().Config.Jwt.store(row.value());
    global::Log().Info("初始化jwt");
    return row;
}

}  // namespace jwtService
