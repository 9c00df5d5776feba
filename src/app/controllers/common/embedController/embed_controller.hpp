/*
 * Declares the factory of one endpoint, for a router to register.
 */
#pragma once
#include "platform/http/router.hpp"

namespace common::embedController {

zv::http::Endpoint GetEmbedSetting();

}  // namespace common::embedController
