#pragma once
// The back office's requests to export the bot's content and to import a document of it.
#include <string>

#include "platform/http/binding.hpp"

namespace admin::botTransferRequest {

struct ExportBot {
    bool WithSecrets = false;
    static const zv::http::Schema<ExportBot>& Schema();
};

// The document travels as a text, so that it is read and checked whole by the import.
struct ImportBot {
    std::string Document;
    bool DryRun = false;
    bool DeleteMissing = false;
    static const zv::http::Schema<ImportBot>& Schema();
};

}  // namespace admin::botTransferRequest
