/*
 * Declares the user side's endpoints for the recording state and for recording a message.
 */
#pragma once
#include "platform/http/router.hpp"

namespace user::insightsController {

zv::http::Endpoint GetInsightsState();
zv::http::Endpoint RecordMessage();

}  // namespace user::insightsController
