#pragma once
// The seed data of a fresh database: each step fills its table only when that table is empty.
#include <string>

#include "platform/core/result.hpp"
#include "platform/db/database.hpp"

namespace databaseBootstrapTools {

zv::Status CreateUsers(zv::db::Session& db);
zv::Status CreateJwt(zv::db::Session& db);
zv::Status CreateMyBotDefaultMessage(zv::db::Session& db);
zv::Status CreateMyBotCommand(zv::db::Session& db);
zv::Status CreateMyBotUserOwnApi(zv::db::Session& db);
zv::Status CreateSettingOfSite(zv::db::Session& db);

// "storage/public/base/avatar/default-D.jpg" with one random digit D.
std::string SeedAvatarPath();

// A password from the system's cryptographic random source (letters and digits).
zv::Result<std::string> RandomPassword(size_t length);

// The public address of this instance: the deployment setting, else http://127.0.0.1:<port>.
std::string PublicUrl();

// Rows in a table (a failed count counts as none, so the insert reports the failure).
int64_t CountRows(zv::db::Session& db, const std::string& table);

}  // namespace databaseBootstrapTools
