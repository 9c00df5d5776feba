#pragma once
#include "platform/http/context.hpp"

namespace admin::settingController {

void GetSite(zv::http::Context& c);
void UpdateSiteById(zv::http::Context& c);

}  // namespace admin::settingController
