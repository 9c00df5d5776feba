#pragma once
// The back office's export and import of the bot's content.
#include "platform/http/router.hpp"

namespace admin::botTransferController {

zv::http::Endpoint ExportBot();
zv::http::Endpoint ImportBot();

}  // namespace admin::botTransferController
