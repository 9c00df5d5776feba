/*
 * Declares the back office's endpoint for reading the users' question data.
 */
#pragma once
#include "platform/http/router.hpp"

namespace admin::insightsController {

zv::http::Endpoint GetInsights();

}  // namespace admin::insightsController
