/*
 * Changes administrators' account and profile rows. Each operation passes an edit to Change, which
 * loads the row, runs the edit on it in memory and then saves it; account changes go through
 * ChangeAdmin, which also removes the hash from the answer. An edit that returns an error leaves
 * the stored row as it was.
 */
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

// How the one row an operation changes is found.
struct Lookup {
    const char* condition;    // e.g. "id = ?"
    int64_t id;               // its value
    bool guardsSave = false;  // the save repeats the condition
};

// Finds the row, lets edit change it (edit's failure stops before the save) and saves it
// whole. Each step answers with one fixed text whatever the cause.
template <class T, class Edit>
zv::Result<T> Change(const zv::db::Table<T>& table, const Lookup& by, const char* notFound,
                     const char* saveFailed, Edit edit) {
    auto db = services::DB();
    if (!db) return zv::Error(notFound);
    auto row = table.Find().Where(by.condition, {by.id}).First(*db.value());
    if (!row) return zv::Error(notFound);
    if (zv::Status edited = edit(row.value()); !edited.ok()) return edited.error();
    // Condition and arguments switch together, because the "?" in the condition needs its one
    // value and an empty condition takes none.
    const std::string where = by.guardsSave ? by.condition : "";
    const zv::db::Args args = by.guardsSave ? zv::db::Args{by.id} : zv::db::Args{};
    if (!table.SaveWhere(*db.value(), row.value(), where, args).ok()) return zv::Error(saveFailed);
    return row;
}

// An administrator's account changed in place; the answer never carries the stored hash.
template <class Edit>
zv::Result<Admin> ChangeAdmin(int64_t id, const char* notFound, const char* saveFailed, Edit edit) {
    auto admin = Change(AdminTable(), {"id = ?", id}, notFound, saveFailed, std::move(edit));
    // Cleared only after the save. Since the whole row is written, clearing it inside an edit
    // would store an empty hash.
    if (admin) admin.value().Password.clear();
    return admin;
}

}  // namespace

zv::Result<AdminProfile> AdminService::UpdateProfile(const adminRequest::UpdateProfile& params,
                                                     contextValues::AdminID admin) const {
    return Change(AdminProfileTable(), {"admin_id = ?", admin.value}, "账户不存在",
                  "个人信息修改失败", [&](AdminProfile& p) -> zv::Status {
                      p.Nickname = params.Nickname;
                      p.Biography = params.Biography;
                      // A MediaId of 0 means no new picture: the avatar stays and only the
                      // nickname and biography change.
                      if (params.MediaId == 0) return std::nullopt;
                      auto media = admin::mediaService::Service.GetUrlById(params.MediaId);
                      // The nickname and biography set above are lost as well, since they have
                      // changed only in the loaded row.
                      if (!media) return zv::Error("媒体id不存在");
                      p.AvatarUrl = media.value().url;
                      p.SrcType = media.value().srcType;
                      return std::nullopt;
                  });
}

zv::Result<Admin> AdminService::UpdateAccount(const adminRequest::UpdateAccount& params,
                                              contextValues::AdminID adminID) const {
    // Fields not assigned here, such as RoleId, Status and Password, are saved with the values
    // just loaded.
    return ChangeAdmin(adminID.value, "账户不存在", "账户修改失败", [&](Admin& a) -> zv::Status {
        a.Account = params.Account;
        a.Email = params.Email;
        a.PhoneNumber = params.PhoneNumber;
        a.Balance = params.Balance;
        return std::nullopt;
    });
}

zv::Result<Admin> AdminService::UpdatePassword(const adminRequest::UpdatePassword& params,
                                               contextValues::AdminID adminID) const {
    // Compared first, so a mistyped confirmation is answered without touching the database.
    if (params.NewPassword != params.ConfirmNewPassword) return zv::Error("两次新密码输入不一致");
    return ChangeAdmin(adminID.value, "查询账户失败", "密码修改失败", [&](Admin& a) -> zv::Status {
        // Here a.Password still holds the stored hash, because ChangeAdmin clears it only once the
        // edit and the save are done.
        if (!utils::BcryptCheck(params.OldPassword, a.Password)) {
            return zv::Error("旧密码不正确");
        }
        std::string hash = utils::BcryptMake(params.NewPassword);
        // An empty hash means that hashing failed; stopping here keeps the old password in force.
        if (hash.empty()) return zv::Error("密码修改失败");
        a.Password = std::move(hash);
        return std::nullopt;
    });
}

// Two saves in a row, the account first and then the profile. The answer is the account from the
// first step, without its hash; the profile row saved second is not copied into it.
zv::Result<Admin> AdminService::UpdateAdminById(const adminRequest::UpdateAdmin& params) const {
    auto admin =
        ChangeAdmin(params.Id, "此管理员不存在", "管理员更新失败", [&](Admin& a) -> zv::Status {
            a.RoleId = params.RoleId;
            a.Email = params.Email;
            a.Balance = params.Balance;
            a.PhoneNumber = params.PhoneNumber;
            a.Status = params.Status;
            return std::nullopt;
        });
    // If the account cannot be changed, the profile is not touched.
    if (!admin) return admin.error();
    // The account change stays saved when the profile step fails.
    auto profile = Change(AdminProfileTable(), {"admin_id = ?", params.Id, true}, "此管理员不存在",
                          "管理员信息更新失败", [&](AdminProfile& p) -> zv::Status {
                              p.Biography = params.Biography;
                              p.Nickname = params.Nickname;
                              p.LastLoginAt = zv::db::NowMillis();
                              return std::nullopt;
                          });
    if (!profile) return profile.error();
    return admin;
}

}  // namespace admin::adminService
