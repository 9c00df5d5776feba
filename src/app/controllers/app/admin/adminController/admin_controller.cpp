#include "app/controllers/app/admin/adminController/admin_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/common/request/adminRequest/admin_request.hpp"
#include "app/middleware/jwt/jwt.hpp"
#include "app/services/app/admin/adminService/admin_service.hpp"
#include "app/services/app/admin/adminService/login_throttle.hpp"
#include "app/services/common/jwtService/jwt_service.hpp"
#include "utils/typeConversion/type_conversion.hpp"

namespace adminController {
namespace {

using endpoint::Source;
namespace req = adminRequest;

const adminService::AdminService& Service = adminService::Service;

int64_t AdminID(const zv::http::Context& c) {
    return typeConversion::GetInterfaceToInt(jwt::AdminId(c));
}

zv::Result<response::Json> IssueToken(const req::Login& r, adminService::LoginAttempt& attempt) {
    auto admin = Service.LoginByAccount(r);
    if (!admin) {
        if (adminService::IsCredentialFailure(admin.error())) attempt.Failed();
        return admin.error();
    }
    attempt.Succeeded();
    auto issued = jwtService::Tokens.CreateAdminToken(jwtService::kAppGuardName, admin.value());
    if (!issued) return issued.error();
    return issued.value().tokenData.ToJson();
}

}  // namespace

void LoginByAccount(zv::http::Context& c) {
    bool throttled = false;
    endpoint::Handle<req::Login>(
        c, "登录成功",
        [&](const req::Login& r) -> zv::Result<response::Json> {
            auto attempt = adminService::Throttle.Begin(r.Account, c.ClientIP());
            if (!attempt.Allowed()) {
                throttled = true;
                return zv::Error("Limit exceeded");
            }
            return IssueToken(r, attempt);
        },
        Source::JsonBody);
    // Refused as the rate limiter refuses.
    if (throttled) c.String(429, "Limit exceeded");
}

void Logout(zv::http::Context& c) {
    const zv::jwt::Token* token = jwt::CurrentToken(c);
    if (token == nullptr || jwtService::Tokens.JoinBlackList(*token)) {
        return response::Fail(c, global::Errors.BusinessError.ErrorCode, "登出失败");
    }
    response::Success(c, "注销登录成功");
}

void GetAdminInfo(zv::http::Context& c) {
    auto admin = Service.GetAdminInfo(jwt::AdminId(c));
    if (!admin)
        return response::Fail(c, global::Errors.BusinessError.ErrorCode, admin.error().what());
    response::Success(c, "管理员信息获取成功",
                      adminService::AdminInfoResponse{std::move(admin).value()}.ToJson());
}

void UpdateProfile(zv::http::Context& c) {
    endpoint::Handle<req::UpdateProfile>(
        c, "个人信息更新成功",
        [&](const req::UpdateProfile& r) { return Service.UpdateProfile(AdminID(c), r); },
        Source::JsonBody);
}

void UpdateAccount(zv::http::Context& c) {
    endpoint::Handle<req::UpdateAccount>(
        c, "账户信息更新成功",
        [&](const req::UpdateAccount& r) { return Service.UpdateAccount(AdminID(c), r); },
        Source::JsonBody);
}

void UpdatePassword(zv::http::Context& c) {
    endpoint::Handle<req::UpdatePassword>(
        c, "密码修改成功",
        [&](const req::UpdatePassword& r) { return Service.UpdatePassword(AdminID(c), r); },
        Source::JsonBody);
}

void UpdateAdminById(zv::http::Context& c) {
    endpoint::Handle(c, "更新成功", Service, &adminService::AdminService::UpdateAdminById);
}

}  // namespace adminController
