#pragma once
// The binary's commands besides serving:
//   export-bot [--with-secrets] [FILE]            the bot's content as a document (stdout: none)
//   import-bot FILE [--dry-run] [--delete-missing] the plan of a document, applied unless a dry run
// They read config.yaml as the server does and use the database only.
#include <span>

namespace bootstraps {

// The command's exit status: 0 done, 64 usage, 65 document refused, 66 input unreadable,
// 69 database unavailable or failed, 73 output not written, 78 configuration incomplete.
int RunBotCommand(std::span<char*> args);

}  // namespace bootstraps
