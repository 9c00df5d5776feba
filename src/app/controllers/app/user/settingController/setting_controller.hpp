/*
 * Declares the user side's endpoint for reading the site settings.
 */
#pragma once
#include "platform/http/router.hpp"

namespace user::settingController {

zv::http::Endpoint GetSettingOfSite();

}  // namespace user::settingController
