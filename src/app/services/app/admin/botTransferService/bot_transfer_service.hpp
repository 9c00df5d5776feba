#pragma once
// The back office's export of the bot's content and import of a document of it.
#include "app/common/request/botTransferRequest/bot_transfer_request.hpp"
#include "app/services/common/botTransfer/import.hpp"
#include "platform/core/result.hpp"
#include "platform/json/raw.hpp"

namespace admin::botTransferService {

class BotTransferService {
  public:
    zv::Result<zv::json::Raw> ExportBot(const botTransferRequest::ExportBot&) const;
    zv::Result<botTransfer::ImportPlan> ImportBot(const botTransferRequest::ImportBot&) const;
};

inline const BotTransferService Service;

}  // namespace admin::botTransferService
