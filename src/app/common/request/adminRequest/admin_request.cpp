/*
 * Maps request field names onto the members of the administrators' records and gives the message
 * for an empty required value. Each Schema() keeps its table in a function-local static, built on
 * the first call under the language's thread-safe initialisation and returned by reference, so
 * callers share one table. A field without Required has no message here.
 */
#include "app/common/request/adminRequest/admin_request.hpp"

namespace adminRequest {

using zv::http::Field;

const zv::http::Schema<Login>& Login::Schema() {
    using R = Login;
    static const zv::http::Schema<R> s{"Login",
                                       {
                                           Field("account", &R::Account).Required("账户不能为空"),
                                           Field("password", &R::Password).Required("密码不能为空"),
                                       }};
    return s;
}

// media_id is the one field here without Required, so no message guards MediaId, which starts at
// 0.
const zv::http::Schema<UpdateProfile>& UpdateProfile::Schema() {
    using R = UpdateProfile;
    static const zv::http::Schema<R> s{
        "UpdateProfile",
        {
            Field("media_id", &R::MediaId),
            Field("nickname", &R::Nickname).Required("昵称不能为空"),
            Field("biography", &R::Biography).Required("个人简介不能为空"),
        }};
    return s;
}

const zv::http::Schema<UpdateAccount>& UpdateAccount::Schema() {
    using R = UpdateAccount;
    static const zv::http::Schema<R> s{
        "UpdateAccount",
        {
            Field("account", &R::Account).Required("账户不能为空"),
            Field("email", &R::Email).Required("邮箱不能为空"),
            Field("phone_number", &R::PhoneNumber).Required("手机号不能为空"),
            Field("balance", &R::Balance),
        }};
    return s;
}

// The three values are bound separately; whether the new password and its confirmation match is
// not expressed in this table.
const zv::http::Schema<UpdatePassword>& UpdatePassword::Schema() {
    using R = UpdatePassword;
    static const zv::http::Schema<R> s{
        "UpdatePassword",
        {
            Field("old_password", &R::OldPassword).Required("旧密码不能为空"),
            Field("new_password", &R::NewPassword).Required("新密码不能为空"),
            Field("confirm_new_password", &R::ConfirmNewPassword).Required("确认新密码不能为空"),
        }};
    return s;
}

// Email and phone number have no Required here, unlike in UpdateAccount, where both have a
// message. Balance has none in either.
const zv::http::Schema<UpdateAdmin>& UpdateAdmin::Schema() {
    using R = UpdateAdmin;
    static const zv::http::Schema<R> s{
        "UpdateAdmin",
        {
            Field("id", &R::Id).Required("ID不能为空"),
            Field("role_id", &R::RoleId).Required("角色ID不能为空"),
            Field("balance", &R::Balance),
            Field("email", &R::Email),
            Field("phone_number", &R::PhoneNumber),
            Field("nickname", &R::Nickname).Required("昵称不能为空"),
            Field("biography", &R::Biography).Required("个人简介不能为空"),
            Field("status", &R::Status),
        }};
    return s;
}

}  // namespace adminRequest
