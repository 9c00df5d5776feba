/*
 * Checks an administrator's name and password against the stored account. The error text is the
 * only thing that separates a refused login from a database failure, and IsCredentialFailure reads
 * it back.
 */
#include "app/services/app/admin/adminService/admin_service.hpp"
#include "app/services/common/database.hpp"
#include "utils/bcrypt/bcrypt.hpp"

namespace admin::adminService {
namespace {

constexpr std::string_view kNoSuchAccount = "账户不存在";
constexpr std::string_view kWrongPassword = "密码错误";

}  // namespace

zv::Result<adminModel::Admin> AdminService::LoginByAccount(
    const adminRequest::Login& params) const {
    auto db = services::DB();
    if (!db) return zv::Error("查询管理员账户失败，请联系开发者");
    auto admin =
        adminModel::AdminTable().Find().Where("account = ?", {params.Account}).First(*db.value());
    if (!admin) {
        if (zv::db::IsNotFound(admin.error())) return zv::Error(std::string(kNoSuchAccount));
        return zv::Error("查询管理员账户失败，请联系开发者");
    }
    if (!utils::BcryptCheck(params.Password, admin.value().Password)) {
        const std::string& tip = admin.value().PasswordTip;
        std::string text(kWrongPassword);
        return zv::Error(tip.empty() ? text : text + "，密码提示：" + tip);
    }
    return admin;
}

// The wrong-password text is matched by its start because LoginByAccount may add the hint behind
// it. Both functions must keep using the same two constants, or refused logins would be taken for
// database failures.
bool IsCredentialFailure(const zv::Error& loginError) {
    return loginError.what() == kNoSuchAccount || loginError.what().starts_with(kWrongPassword);
}

}  // namespace admin::adminService
