#pragma once
// The application's database handle as services use it.
#include <memory>

#include "global/application.hpp"
#include "platform/db/database.hpp"
#include "platform/db/table.hpp"

namespace services {

// The connected database, or an error while the installation has not connected one.
zv::Result<std::shared_ptr<zv::db::Database>> DB();

// The first row of a table by primary key.
template <class T>
zv::Result<T> FirstRow(const zv::db::Table<T>& table) {
    auto db = DB();
    if (!db) return db.error();
    return table.Find().First(*db.value());
}

}  // namespace services
