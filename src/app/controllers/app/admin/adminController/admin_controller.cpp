/*
 * Binds the back office's account routes to two services: sign-in and sign-out go to the token
 * service, the profile, account and password routes to the admin service. Declare gets the success
 * message, the service and the method to run, and returns the endpoint for the router. The routes
 * marked JsonBody take their input from a JSON body; the others keep Declare's default source.
 */
#include "app/controllers/app/admin/adminController/admin_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/admin/adminService/admin_service.hpp"
#include "app/services/common/jwtService/jwt_service.hpp"

namespace admin::adminController {
namespace {

using admin::adminService::AdminService;
using admin::adminService::Service;
using common::jwtService::Tokens;
using common::jwtService::TokenService;

}  // namespace

zv::http::Endpoint LoginByAccount() {
    return endpoint::Declare("登录成功", Tokens, &TokenService::SignIn,
                             {.source = endpoint::Source::JsonBody});
}

zv::http::Endpoint Logout() {
    return endpoint::Declare("注销登录成功", Tokens, &TokenService::Logout);
}

zv::http::Endpoint GetAdminInfo() {
    return endpoint::Declare("管理员信息获取成功", Service, &AdminService::AdminInfo);
}

zv::http::Endpoint UpdateProfile() {
    return endpoint::Declare("个人信息更新成功", Service, &AdminService::UpdateProfile,
                             {.source = endpoint::Source::JsonBody});
}

zv::http::Endpoint UpdateAccount() {
    return endpoint::Declare("账户信息更新成功", Service, &AdminService::UpdateAccount,
                             {.source = endpoint::Source::JsonBody});
}

zv::http::Endpoint UpdatePassword() {
    return endpoint::Declare("密码修改成功", Service, &AdminService::UpdatePassword,
                             {.source = endpoint::Source::JsonBody});
}

// Passes no options, unlike the three updates above, so Declare's default source applies.
zv::http::Endpoint UpdateAdminById() {
    return endpoint::Declare("更新成功", Service, &AdminService::UpdateAdminById);
}

}  // namespace admin::adminController
