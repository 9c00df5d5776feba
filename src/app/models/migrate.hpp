#pragma once
// The schema of the whole system: the fifteen tables of the installation in their order, then
// the two media tables, and the one storage-choice row.
#include "platform/db/database.hpp"

namespace models {

// Migrates the fifteen installation tables, in order; the first failure stops.
zv::Status MigrateTables(zv::db::Session& db);

// Migrates media_storages and admin_media and inserts the storage row ("local") when
// media_storages is empty.
zv::Status MigrateMediaTables(zv::db::Session& db);

}  // namespace models
