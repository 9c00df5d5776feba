#pragma once
#include "platform/http/context.hpp"

namespace adminController {

void LoginByAccount(zv::http::Context& c);
void Logout(zv::http::Context& c);
void GetAdminInfo(zv::http::Context& c);
void UpdateProfile(zv::http::Context& c);
void UpdateAccount(zv::http::Context& c);
void UpdatePassword(zv::http::Context& c);
void UpdateAdminById(zv::http::Context& c);

}  // namespace adminController
