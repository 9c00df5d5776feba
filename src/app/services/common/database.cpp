/*
 * Loads the shared handle once, so the pointer checked is the one returned.
 */
#include "app/services/common/database.hpp"

namespace services {

zv::Result<std::shared_ptr<zv::db::Database>> DB() {
    auto db = global::App().DB.load();
    if (!db) return zv::Error("database not connected");
    return db;
}

}  // namespace services
