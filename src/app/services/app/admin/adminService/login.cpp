#include "app/services/app/admin/adminService/admin_service.hpp"
#include "app/services/common/database.hpp"
#include "utils/bcrypt/bcrypt.hpp"

namespace adminService {

zv::Result<adminModel::Admin> AdminService::LoginByAccount(
    const adminRequest::Login& params) const {
    auto db = services::DB();
    if (!db) return zv::Error("查询管理员账户失败，请联系开发者");
    auto admin =
        adminModel::AdminTable().Find().Where("account = ?", {params.Account}).First(*db.value());
    if (!admin) {
        if (zv::db::IsNotFound(admin.error())) return zv::Error("账户不存在");
        return zv::Error("查询管理员账户失败，请联系开发者");
    }
    if (!utils::BcryptCheck(params.Password, admin.value().Password)) {
        const std::string& tip = admin.value().PasswordTip;
        return zv::Error(tip.empty() ? "密码错误" : "密码错误，密码提示：" + tip);
    }
    return admin;
}

}  // namespace adminService
