#include "app/services/app/admin/adminService/admin_service.hpp"
#include "app/services/app/admin/mediaService/media_service.hpp"
#include "app/services/common/database.hpp"
#include "utils/bcrypt/bcrypt.hpp"

namespace admin::adminService {
namespace {

using adminModel::Admin;
using adminModel::AdminProfile;
using adminModel::AdminProfileTable;
using adminModel::AdminTable;

// Each step of these operations answers with one fixed text whatever the cause.
template <class T>
zv::Result<T> FindOne(const zv::db::Table<T>& table, const char* condition, int64_t id,
                      const char* failure) {
    auto db = services::DB();
    if (!db) return zv::Error(failure);
    auto row = table.Find().Where(condition, {id}).First(*db.value());
    if (!row) return zv::Error(failure);
    return row;
}

zv::Result<Admin> FindAdmin(int64_t id, const char* failure) {
    return FindOne(AdminTable(), "id = ?", id, failure);
}

zv::Result<AdminProfile> FindProfile(int64_t adminID, const char* failure) {
    return FindOne(AdminProfileTable(), "admin_id = ?", adminID, failure);
}

template <class T>
zv::Status SaveRow(const zv::db::Table<T>& table, T& row, const char* failure,
                   const std::string& where = {}, const zv::db::Args& args = {}) {
    auto db = services::DB();
    if (!db || !table.SaveWhere(*db.value(), row, where, args).ok()) return zv::Error(failure);
    return std::nullopt;
}

// Answers never carry the stored hash.
Admin Withheld(Admin admin) {
    admin.Password.clear();
    return admin;
}

}  // namespace

zv::Result<AdminProfile> AdminService::UpdateProfile(const adminRequest::UpdateProfile& params,
                                                     contextValues::AdminID admin) const {
    auto profile = FindProfile(admin.value, "账户不存在");
    if (!profile) return profile.error();
    auto& p = profile.value();
    p.Nickname = params.Nickname;
    p.Biography = params.Biography;
    if (params.MediaId != 0) {
        auto media = admin::mediaService::Service.GetUrlById(params.MediaId);
        if (!media) return zv::Error("媒体id不存在");
        p.AvatarUrl = media.value().url;
        p.SrcType = media.value().srcType;
    }
    if (auto err = SaveRow(AdminProfileTable(), p, "个人信息修改失败"); !err.ok())
        return err.error();
    return profile;
}

zv::Result<Admin> AdminService::UpdateAccount(const adminRequest::UpdateAccount& params,
                                              contextValues::AdminID adminID) const {
    auto admin = FindAdmin(adminID.value, "账户不存在");
    if (!admin) return admin.error();
    auto& a = admin.value();
    a.Account = params.Account;
    a.Email = params.Email;
    a.PhoneNumber = params.PhoneNumber;
    a.Balance = params.Balance;
    if (auto err = SaveRow(AdminTable(), a, "账户修改失败"); !err.ok()) return err.error();
    return Withheld(std::move(a));
}

zv::Result<Admin> AdminService::UpdatePassword(const adminRequest::UpdatePassword& params,
                                               contextValues::AdminID adminID) const {
    if (params.NewPassword != params.ConfirmNewPassword) return zv::Error("两次新密码输入不一致");
    auto admin = FindAdmin(adminID.value, "查询账户失败");
    if (!admin) return admin.error();
    auto& a = admin.value();
    if (!utils::BcryptCheck(params.OldPassword, a.Password)) return zv::Error("旧密码不正确");
    std::string hash = utils::BcryptMake(params.NewPassword);
    if (hash.empty()) return zv::Error("密码修改失败");
    a.Password = std::move(hash);
    if (auto err = SaveRow(AdminTable(), a, "密码修改失败"); !err.ok()) return err.error();
    return Withheld(std::move(a));
}

zv::Result<Admin> AdminService::UpdateAdminById(const adminRequest::UpdateAdmin& params) const {
    auto admin = FindAdmin(params.Id, "此管理员不存在");
    if (!admin) return admin.error();
    auto& a = admin.value();
    a.RoleId = params.RoleId;
    a.Email = params.Email;
    a.Balance = params.Balance;
    a.PhoneNumber = params.PhoneNumber;
    a.Status = params.Status;
    if (auto err = SaveRow(AdminTable(), a, "管理员更新失败"); !err.ok()) return err.error();
    // The account change stays saved when the profile step fails.
    auto profile = FindProfile(params.Id, "此管理员不存在");
    if (!profile) return profile.error();
    auto& p = profile.value();
    p.Biography = params.Biography;
    p.Nickname = params.Nickname;
    p.LastLoginAt = zv::db::NowMillis();
    if (auto err =
            SaveRow(AdminProfileTable(), p, "管理员信息更新失败", "admin_id = ?", {params.Id});
        !err.ok()) {
        return err.error();
    }
    return Withheld(std::move(a));
}

}  // namespace admin::adminService
