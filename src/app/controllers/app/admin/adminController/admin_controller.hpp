/*
 * Declares the endpoints for signing in and out and for reading and changing an administrator's
 * data.
 */
#pragma once
#include "platform/http/router.hpp"

namespace admin::adminController {

zv::http::Endpoint LoginByAccount();
zv::http::Endpoint Logout();
zv::http::Endpoint GetAdminInfo();
zv::http::Endpoint UpdateProfile();
zv::http::Endpoint UpdateAccount();
zv::http::Endpoint UpdatePassword();
zv::http::Endpoint UpdateAdminById();

}  // namespace admin::adminController
