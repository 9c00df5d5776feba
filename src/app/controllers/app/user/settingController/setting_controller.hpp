#pragma once
#include "platform/http/context.hpp"

namespace user::settingController {

void GetSettingOfSite(zv::http::Context& c);

}  // namespace user::settingController
