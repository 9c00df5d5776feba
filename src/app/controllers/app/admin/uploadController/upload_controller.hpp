/*
 * Declares the back office's image upload endpoint, which streams the body to a file.
 */
#pragma once
#include "platform/http/router.hpp"

namespace admin::uploadController {

zv::http::Endpoint ImageUpload();

}  // namespace admin::uploadController
