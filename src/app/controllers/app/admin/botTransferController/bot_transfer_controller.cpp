#include "app/controllers/app/admin/botTransferController/bot_transfer_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/admin/botTransferService/bot_transfer_service.hpp"
#include "app/services/common/botTransfer/document_format.hpp"

namespace admin::botTransferController {

using botTransferService::BotTransferService;
using botTransferService::Service;

zv::http::Endpoint ExportBot() {
    return endpoint::Declare("导出完成", Service, &BotTransferService::ExportBot);
}

// The document is sent as a JSON string, where escapes may make it several times longer than
// the document the import accepts.
zv::http::Endpoint ImportBot() {
    return endpoint::Declare(
        "导入完成", Service, &BotTransferService::ImportBot,
        {.source = endpoint::Source::JsonBody, .maxBodyBytes = 4 * botTransfer::kMaxDocumentBytes});
}

}  // namespace admin::botTransferController
