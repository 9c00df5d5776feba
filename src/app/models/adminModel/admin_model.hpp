#pragma once
// Administrators, their profiles and the (unused) role table.
#include <string>

#include "app/models/common/common.hpp"
#include "platform/db/table.hpp"

namespace adminModel {

struct AdminProfile : models::Id,
                      models::AdminID,
                      models::Timestamps,
                      models::SoftDeletes,
                      models::Ip {
    std::string AvatarUrl;
    std::string Nickname;
    std::string Biography;
    int64_t SrcType = 0;
    int64_t LastLoginAt = 0;  // milliseconds
};

struct Admin : models::Id, models::Timestamps, models::SoftDeletes {
    int64_t RoleId = 0;
    std::string Account;
    std::string Password;  // bcrypt hash
    std::string PasswordTip;
    int64_t Balance = 0;
    std::string Email;
    std::string PhoneNumber;
    int64_t Status = 0;
    AdminProfile Profile;  // zero values until loaded

    std::string GetAdminID() const { return std::to_string(Id); }
    std::string GetAccount() const { return Account; }
    std::string GetRoleId() const { return std::to_string(RoleId); }
    // A local avatar path gets the ingress prefix; the administrator's times get display texts.
    void FormatData();
};

struct AdminRole {
    int64_t ID = 0;
    std::string Name;
    std::string Code;
    int64_t Sort = 0;
    int64_t Status = 0;
    int64_t DataScope = 0;
    int64_t CreateBy = 0;
    std::string CreateTime;
    int64_t UpdateBy = 0;
    std::string UpdateTime;
    int64_t IsDeleted = 0;
};

// The default of admins.password_tip: where the initial password comes from, never the password.
inline constexpr const char* kPasswordTipDefault =
    "初始密码见部署设置 ZV_ADMIN_PASSWORD 或 storage/app/private/initial-admin-password";

const zv::db::Table<AdminProfile>& AdminProfileTable();
inline const zv::db::Table<AdminProfile>& TableOf(const AdminProfile&) {
    return AdminProfileTable();
}
const zv::db::Table<Admin>& AdminTable();
inline const zv::db::Table<Admin>& TableOf(const Admin&) {
    return AdminTable();
}
const zv::db::Table<AdminRole>& AdminRoleTable();
inline const zv::db::Table<AdminRole>& TableOf(const AdminRole&) {
    return AdminRoleTable();
}

}  // namespace adminModel

// Their descriptors and queries are compiled once, in admin_model.cpp.
extern template class zv::db::Table<adminModel::AdminProfile>;
extern template class zv::db::Query<adminModel::AdminProfile>;
extern template class zv::db::Table<adminModel::Admin>;
extern template class zv::db::Query<adminModel::Admin>;
extern template class zv::db::Table<adminModel::AdminRole>;
extern template class zv::db::Query<adminModel::AdminRole>;
