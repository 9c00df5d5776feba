#pragma once
// Opens the MySQL pool from the database settings, migrates the tables and seeds a fresh
// database. Failures after the connection is open (migration, seeding) are thrown as
// std::runtime_error with the operator's message.
#include <memory>
#include <string>

#include "platform/core/result.hpp"
#include "platform/db/database.hpp"

namespace bootstraps {

// With driver "mysql" the in-memory database settings are first replaced by the arguments and
// the fixed pool and log values; any other driver keeps the loaded settings. Returns the pool;
// sets the installation flag database_connect_success.
zv::Result<std::shared_ptr<zv::db::Database>> InitializeDB(
    const std::string& driver, const std::string& host, int64_t port, const std::string& database,
    const std::string& username, const std::string& password, const std::string& charset);

// The steps, exposed for tests.
zv::Result<std::shared_ptr<zv::db::Database>> initMySqlConnection();
void initMySqlTables(const std::shared_ptr<zv::db::Database>& db);
zv::db::SqlLogger getSqlLogger();
std::shared_ptr<zv::db::LogWriter> getSqlLogWriter();

// Where a generated initial administrator password is written (mode 0600).
inline constexpr const char* kInitialAdminPasswordFile =
    "storage/app/private/initial-admin-password";

}  // namespace bootstraps
