#pragma once
// Brings one table in line with its schema: creates it when missing; otherwise adds missing
// columns, modifies columns whose type, size, nullability, default or comment differ, and adds
// missing indexes. Nothing is ever dropped or renamed.
#include <string>

#include "platform/db/database.hpp"
#include "platform/db/schema.hpp"

namespace zv::db {

Status AutoMigrate(Session& session, const Schema& schema, Loc loc = Loc::current());

// One column as information_schema.COLUMNS describes it.
struct ExistingColumn {
    std::string name;
    std::string columnType;  // e.g. "tinyint(1)", "varchar(191)"
    std::string dataType;    // e.g. "tinyint", "varchar"
    int64_t maxLength = 0;
    bool nullable = true;
    std::optional<std::string> def;  // as reported; MariaDB writes "NULL" for a NULL default
    std::string comment;
};

// True when the existing column must be modified to match the wanted one.
bool ColumnDiffers(const Column& want, const ExistingColumn& have);

}  // namespace zv::db
