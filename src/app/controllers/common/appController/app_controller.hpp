#pragma once
#include "platform/http/context.hpp"

namespace appController {

void GetAppInfo(zv::http::Context& c);

}  // namespace appController
