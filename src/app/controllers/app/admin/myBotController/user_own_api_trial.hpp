#pragma once
// The back office's preview and live test of a custom API: the chat's own execution code.
#include "platform/http/context.hpp"

namespace admin::myBotController {

void PreviewMyBotUserOwnApi(zv::http::Context& c);
void TestMyBotUserOwnApi(zv::http::Context& c);

}  // namespace admin::myBotController
