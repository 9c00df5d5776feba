#pragma once
// The back office's preview and live test of a custom API: the chat's own execution code.
#include "platform/http/router.hpp"

namespace admin::myBotController {

zv::http::Endpoint PreviewMyBotUserOwnApi();
zv::http::Endpoint TestMyBotUserOwnApi();

}  // namespace admin::myBotController
