/*
 * Passes the bot's export and import to the shared botTransfer code with the current database.
 * Each failure comes back as one text that names the attempted direction first and then the cause.
 */
#include "app/services/app/admin/botTransferService/bot_transfer_service.hpp"

#include "app/services/common/botTransfer/document.hpp"
#include "app/services/common/database.hpp"

namespace admin::botTransferService {

zv::Result<zv::json::Raw> BotTransferService::ExportBot(
    const botTransferRequest::ExportBot& r) const {
    auto db = services::DB();
    if (!db) return zv::Error("导出失败：" + db.error().what());
    auto text = botTransfer::ExportDocument(*db.value(), r.WithSecrets);
    if (!text) return zv::Error("导出失败：" + text.error().what());
    return zv::json::Raw{std::move(text).value()};
}

zv::Result<botTransfer::ImportPlan> BotTransferService::ImportBot(
    const botTransferRequest::ImportBot& r) const {
    auto db = services::DB();
    if (!db) return zv::Error("导入失败：" + db.error().what());
    // Both switches come straight from the request, and the caller gets the resulting plan whether
    // or not it was a dry run.
    auto plan = botTransfer::ImportDocument(*db.value(), r.Document,
                                            {.dryRun = r.DryRun, .deleteMissing = r.DeleteMissing});
    if (!plan) return zv::Error("导入失败：" + plan.error().what());
    return plan;
}

}  // namespace admin::botTransferService
