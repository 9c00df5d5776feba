/*
 * Compares a table with its schema through information_schema and issues the DDL that closes the
 * gap. AutoMigrate creates a missing table and stops there; otherwise it reads the columns, adds
 * or modifies them in schema order, and only then adds indexes, since these may name columns just
 * added. ColumnDiffers, helped by TypeMatches, decides whether a column needs a MODIFY. The first
 * failing statement ends the run; what ran before it stays, and a later run compares afresh and
 * carries on from there.
 */
#include "platform/db/migrate.hpp"

#include <strings.h>

#include <set>

namespace zv::db {
namespace {

bool TypeMatches(const SqlType& t, const ExistingColumn& h) {
    switch (t.kind) {
        case Kind::BigInt:
            return h.dataType == "bigint";
        case Kind::TinyInt:
            // MariaDB has no boolean type of its own: tinyint(1) stands for Bool, and any other
            // tinyint for TinyInt. The closing parenthesis in the prefix keeps tinyint(10) from
            // passing as Bool.
            return h.dataType == "tinyint" && h.columnType.rfind("tinyint(1)", 0) != 0;
        case Kind::Bool:
            return h.dataType == "tinyint" && h.columnType.rfind("tinyint(1)", 0) == 0;
        case Kind::Varchar:
            // The length counts too: varchar(100) against a wanted size of 191 is a mismatch and
            // leads to a MODIFY.
            return h.dataType == "varchar" && h.maxLength == t.size;
        case Kind::Text:
            return h.dataType == "text";
        case Kind::DateTime:
            return h.dataType == "datetime";
    }
    return false;
}

}  // namespace

bool ColumnDiffers(const Column& want, const ExistingColumn& have) {
    if (!TypeMatches(want.type, have)) return true;
    // A primary key column is never nullable, even when the schema does not say notNull.
    bool wantNotNull = want.notNull || want.primaryKey;
    // The two flags have opposite senses, so equal values mean a mismatch: NOT NULL wanted (true)
    // and nullable reported (true) differ.
    if (wantNotNull == have.nullable) return true;
    if (want.comment != have.comment) return true;
    // The default of a primary key column is not compared.
    if (want.primaryKey) return false;
    std::optional<std::string> haveDef = have.def;
    if (haveDef && *haveDef == "NULL") haveDef.reset();
    std::optional<std::string> wantDef;
    if (want.def) wantDef = DefaultLiteral(*want.def);
    // Compared as text, so DefaultLiteral has to write a default just as the server reports it;
    // otherwise the column would be modified on every run. Two absent defaults are equal.
    return wantDef != haveDef;
}

Status AutoMigrate(Session& s, const Schema& schema, Loc loc) {
    const std::string table = QuoteName(schema.table);
    auto exists = s.Query(
        "SELECT count(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
        "TABLE_NAME = ? AND TABLE_TYPE = ?",
        {schema.table, "BASE TABLE"}, loc);
    if (!exists) return exists.error();
    if (exists.value().rows.empty() || exists.value().rows[0][0].asInt() == 0) {
        auto r = s.Exec(CreateTableSql(schema), {}, loc);
        if (!r) return r.error();
        // Returns before the index steps below, so a new table has just the indexes that
        // CreateTableSql gives it.
        return std::nullopt;
    }

    auto cols = s.Query(
        "SELECT COLUMN_NAME, COLUMN_TYPE, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE, "
        "COLUMN_DEFAULT, COLUMN_COMMENT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
        "DATABASE() AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION",
        {schema.table}, loc);
    if (!cols) return cols.error();
    std::vector<ExistingColumn> existing;
    for (const auto& row : cols.value().rows) {
        ExistingColumn e;
        e.name = row[0].asText();
        e.columnType = row[1].asText();
        e.dataType = row[2].asText();
        e.maxLength = row[3].asInt();
        e.nullable = row[4].asText() == "YES";
        // A NULL here leaves def unset, which keeps "no default" apart from a default of empty
        // text.
        if (!row[5].isNull()) e.def = row[5].asText();
        e.comment = row[6].asText();
        existing.push_back(std::move(e));
    }
    auto findExisting = [&](const std::string& name) -> const ExistingColumn* {
        for (const auto& e : existing) {
            // Column names compare without case, as the server does.
            if (strcasecmp(e.name.c_str(), name.c_str()) == 0) return &e;
        }
        return nullptr;
    };

    std::string previous;
    for (const auto& c : schema.columns) {
        const ExistingColumn* have = findExisting(c.name);
        std::string sql;
        if (have == nullptr) {
            sql = "ALTER TABLE " + table + " ADD COLUMN " + ColumnDefinition(c) +
                  (previous.empty() ? std::string(" FIRST") : " AFTER " + QuoteName(previous));
        } else if (ColumnDiffers(c, *have)) {
            sql = "ALTER TABLE " + table + " MODIFY COLUMN " + ColumnDefinition(c);
        }
        if (!sql.empty()) {
            auto r = s.Exec(sql, {}, loc);
            if (!r) return r.error();
        }
        // By now this column exists, found or just added, so the next one can safely name it in
        // AFTER. With a and c present and a, b, c wanted, b is added AFTER a.
        previous = c.name;
    }

    auto idx = s.Query(
        "SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
        "DATABASE() AND TABLE_NAME = ?",
        {schema.table}, loc);
    if (!idx) return idx.error();
    std::set<std::string> names;
    for (const auto& row : idx.value().rows) names.insert(row[0].asText());
    auto addIndex = [&](const std::string& name, bool unique,
                        const std::vector<std::string>& columns) -> Status {
        // Only the name is looked at: an existing index with this name is kept even if its columns
        // or uniqueness differ.
        if (names.count(name)) return std::nullopt;
        std::string sql = std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                          QuoteName(name) + " ON " + table + "(";
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) sql += ",";
            sql += QuoteName(columns[i]);
        }
        sql += ")";
        auto r = s.Exec(sql, {}, loc);
        if (!r) return r.error();
        // Remembered so that the same name met again later in this run is skipped instead of
        // failing as a duplicate.
        names.insert(name);
        return std::nullopt;
    };
    for (const auto& c : schema.columns) {
        if (c.index.empty()) continue;
        if (auto st = addIndex(c.index, false, {c.name}); !st.ok()) return st;
    }
    for (const auto& ix : schema.indexes) {
        if (auto st = addIndex(ix.name, ix.unique, ix.columns); !st.ok()) return st;
    }
    return std::nullopt;
}

}  // namespace zv::db
