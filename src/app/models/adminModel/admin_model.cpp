/*
 * Maps the administrator records to their database tables, tying each struct field to a column
 * name, type and default. Each descriptor is a function-local static: a lambda builds it on the
 * first call, the language makes that first call thread-safe, and later calls return the same
 * object by reference. The shared column groups come from the Add* helpers, and admins is linked
 * to its profile through HasOne. The template instantiations at the end supply the code that the
 * header's extern declarations tell other units not to generate.
 */
#include "app/models/adminModel/admin_model.hpp"
#include "app/models/common/columns.hpp"

#include "utils/formatUtils/format_utils.hpp"

namespace adminModel {

using namespace zv::db;

const Table<AdminProfile>& AdminProfileTable() {
    static const Table<AdminProfile> table = [] {
        using P = AdminProfile;
        Table<P> t("admin_profiles");
        models::AddId(t);
        models::AddAdminID(t);
        // The column default is an empty string, and FormatData takes an empty path as no avatar
        // and leaves it alone.
        t.Col(&P::AvatarUrl,
              {.name = "avatar_url", .type = Varchar(), .def = Value(""), .comment = "用户头像"});
        t.Col(&P::Nickname,
              {.name = "nickname", .type = Varchar(), .notNull = true, .comment = "用户昵称"});
        t.Col(&P::Biography,
              {.name = "biography", .type = Varchar(), .notNull = true, .comment = "用户简介"});
        // 1 is a local path and 2 an external link. The column defaults to 1, but a fresh
        // AdminProfile holds 0, which is neither.
        t.Col(&P::SrcType, {.name = "src_type",
                            .type = BigInt(),
                            .notNull = true,
                            .def = Value(int64_t{1}),
                            .comment = "链接类型，1本地2外链"});
        models::AddTimestamps(t);
        // The table name is repeated here because the helper builds the index name from it:
        // idx_admin_profiles_deleted_at.
        models::AddSoftDeletes(t, "admin_profiles");
        models::AddIp(t);
        t.Col(&P::LastLoginAt, {.name = "last_login_at",
                                .type = BigInt(),
                                .notNull = true,
                                .comment = "上次登录时间"});
        return t;
    }();
    return table;
}

const Table<Admin>& AdminTable() {
    static const Table<Admin> table = [] {
        using A = Admin;
        Table<A> t("admins");
        models::AddId(t);
        t.Col(&A::RoleId, {.name = "role_id",
                           .type = BigInt(),
                           .notNull = true,
                           .def = Value(int64_t{1}),
                           .comment = "角色"});
        t.Col(&A::Account, {.name = "account",
                            .type = Varchar(),
                            .notNull = true,
                            .comment = "账户",
                            .index = "idx_admins_account"});
        t.Col(&A::Password, {.name = "password",
                             .type = Varchar(),
                             .notNull = true,
                             .comment = "密码",
                             .secret = true});
        // The default is the text of kPasswordTipDefault, so changing that constant changes this
        // column's definition too.
        t.Col(&A::PasswordTip, {.name = "password_tip",
                                .type = Varchar(),
                                .def = Value(kPasswordTipDefault),
                                .comment = "密码提示"});
        t.Col(&A::Balance, {.name = "balance",
                            .type = BigInt(),
                            .notNull = true,
                            .def = Value(int64_t{0}),
                            .comment = "余额"});
        t.Col(&A::Email, {.name = "email", .type = Varchar(), .def = Value(""), .comment = "邮箱"});
        t.Col(&A::PhoneNumber,
              {.name = "phone_number", .type = Varchar(), .def = Value(""), .comment = "手机号"});
        models::AddTimestamps(t);
        models::AddSoftDeletes(t, "admins");
        // The column default is 1, while a newly constructed Admin has Status 0.
        t.Col(&A::Status, {.name = "status",
                           .type = BigInt(),
                           .notNull = true,
                           .def = Value(int64_t{1}),
                           .comment = "管理员状态"});
        // Fills Profile from the admin_profiles row whose admin_id refers to this administrator.
        // The accessor is passed as a function, not called here, so this line does not itself
        // build the profile table.
        t.HasOne(&A::Profile, "profile", "admin_id", &AdminProfileTable);
        return t;
    }();
    return table;
}

// Rewrites the avatar path in place, so a second call on the same record hands the already
// prefixed path to the helper again. External links (SrcType 2) stay as they are, and so does a
// profile that was not loaded, since its SrcType is 0. FormatTime is the administrator's own; the
// profile's display times are not filled.
void Admin::FormatData() {
    if (Profile.SrcType == 1 && !Profile.AvatarUrl.empty()) {
        Profile.AvatarUrl = formatUtils::AddIngressPathPrefix(Profile.AvatarUrl);
    }
    FormatTime();
}

// Unlike the other two tables, this one uses none of the shared column groups. It names its key
// ID, keeps its times as DateTime columns in strings, and has an is_deleted column instead of
// deleted_at.
const Table<AdminRole>& AdminRoleTable() {
    static const Table<AdminRole> table = [] {
        using R = AdminRole;
        Table<R> t("admin_roles");
        t.Col(&R::ID, {.name = "id", .type = BigInt(), .primaryKey = true});
        t.Col(&R::Name, {.name = "name", .type = Varchar()});
        t.Col(&R::Code, {.name = "code", .type = Varchar()});
        t.Col(&R::Sort, {.name = "sort", .type = BigInt()});
        t.Col(&R::Status, {.name = "status", .type = TinyInt()});
        t.Col(&R::DataScope, {.name = "data_scope", .type = TinyInt()});
        t.Col(&R::CreateBy, {.name = "create_by", .type = BigInt()});
        t.Col(&R::CreateTime, {.name = "create_time", .type = DateTime()});
        t.Col(&R::UpdateBy, {.name = "update_by", .type = BigInt()});
        t.Col(&R::UpdateTime, {.name = "update_time", .type = DateTime()});
        t.Col(&R::IsDeleted, {.name = "is_deleted", .type = TinyInt()});
        return t;
    }();
    return table;
}

}  // namespace adminModel

// These must stand outside adminModel, because an explicit instantiation has to appear in a
// namespace that encloses the template's own. Each pairs with an extern template line in the
// header; dropping one here leaves the units that rely on it with unresolved symbols.
template class zv::db::Table<adminModel::AdminProfile>;
template class zv::db::Query<adminModel::AdminProfile>;
template class zv::db::Table<adminModel::Admin>;
template class zv::db::Query<adminModel::Admin>;
template class zv::db::Table<adminModel::AdminRole>;
template class zv::db::Query<adminModel::AdminRole>;
