#pragma once
// What a table looks like in the database: columns in field order, their SQL types, defaults,
// comments and indexes. Built by a table descriptor; read by the migration.
#include <optional>
#include <string>
#include <vector>

#include "platform/db/value.hpp"

namespace zv::db {

enum class Kind { BigInt, TinyInt, Bool, Varchar, Text, DateTime };

struct SqlType {
    Kind kind = Kind::BigInt;
    int size = 0;  // VARCHAR length
    std::string ddl() const;
    bool operator==(const SqlType&) const = default;
};

inline SqlType BigInt() {
    return {Kind::BigInt};
}
inline SqlType TinyInt() {
    return {Kind::TinyInt};
}
inline SqlType Boolean() {
    return {Kind::Bool};
}
inline SqlType Varchar(int n = 191) {
    return {Kind::Varchar, n};
}
inline SqlType Text() {
    return {Kind::Text};
}
inline SqlType DateTime() {
    return {Kind::DateTime};
}

struct Column {
    std::string name{};
    SqlType type{};
    bool notNull = false;
    std::optional<Value> def{};  // the column default; a zero value takes it on insert
    std::string comment{};
    bool primaryKey = false;      // BIGINT AUTO_INCREMENT PRIMARY KEY
    std::string index{};          // name of an index on this column alone, if any
    bool secret = false;          // masked in the statement log
    bool autoCreateTime = false;  // set to now (ms) on insert when 0
    bool autoUpdateTime = false;  // set to now (ms) on insert and save
};

struct CompositeIndex {
    std::string name;
    bool unique = false;
    std::vector<std::string> columns;
};

struct Schema {
    std::string table;
    std::vector<Column> columns;
    std::vector<CompositeIndex> indexes;

    const Column* primaryKey() const;
    const Column* find(const std::string& name) const;
};

// `name`, with backticks doubled inside.
std::string QuoteName(std::string_view name);

// The column definition as CREATE TABLE and MODIFY COLUMN write it (name included).
std::string ColumnDefinition(const Column& c);

// The literal of a default as information_schema.COLUMNS.COLUMN_DEFAULT reports it in
// MariaDB: texts quoted, numbers bare, booleans 0/1.
std::string DefaultLiteral(const Value& v);

std::string CreateTableSql(const Schema& s);

}  // namespace zv::db
