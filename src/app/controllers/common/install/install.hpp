#pragma once
#include "platform/http/context.hpp"

namespace install {

void CheckInstallProgress(zv::http::Context& c);
void SetMysql(zv::http::Context& c);
void SetRedis(zv::http::Context& c);

}  // namespace install
