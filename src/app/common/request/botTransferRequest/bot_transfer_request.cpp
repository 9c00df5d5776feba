/*
 * Ties the export's and the import's request fields to their records, in tables built on the first
 * call. The document is the one field with Required; the three flags have no message and start
 * false in the records.
 */
#include "app/common/request/botTransferRequest/bot_transfer_request.hpp"

namespace admin::botTransferRequest {

using zv::http::Field;

const zv::http::Schema<ExportBot>& ExportBot::Schema() {
    using R = ExportBot;
    static const zv::http::Schema<R> s{"ExportBot", {Field("with_secrets", &R::WithSecrets)}};
    return s;
}

const zv::http::Schema<ImportBot>& ImportBot::Schema() {
    using R = ImportBot;
    static const zv::http::Schema<R> s{
        "ImportBot",
        {
            Field("document", &R::Document).Required("请上传机器人导出文件"),
            Field("dry_run", &R::DryRun),
            Field("delete_missing", &R::DeleteMissing),
        }};
    return s;
}

}  // namespace admin::botTransferRequest
