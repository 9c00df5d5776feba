/*
 * Declares the application information endpoint, which is answered on the I/O thread.
 */
#pragma once
#include "platform/http/router.hpp"

namespace common::appController {

zv::http::Endpoint GetAppInfo();

}  // namespace common::appController
