/*
 * Declares the back office's endpoints for reading and updating the site settings.
 */
#pragma once
#include "platform/http/router.hpp"

namespace admin::settingController {

zv::http::Endpoint GetSite();
zv::http::Endpoint UpdateSiteById();

}  // namespace admin::settingController
