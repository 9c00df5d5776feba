/*
 * Renders a table description as MariaDB DDL text; nothing here talks to the server. The CREATE
 * TABLE text takes each column from ColumnDefinition, which is also the form MODIFY COLUMN needs,
 * then appends the keys and indexes. Every identifier passes through QuoteName. A default has two
 * spellings: the one written in DDL and the one DefaultLiteral gives, which follows how the server
 * reports it.
 */
#include "platform/db/schema.hpp"

namespace zv::db {

std::string SqlType::ddl() const {
    switch (kind) {
        case Kind::BigInt:
            return "bigint";
        case Kind::TinyInt:
            return "tinyint";
        case Kind::Bool:
            return "boolean";
        case Kind::Varchar:
            return "varchar(" + std::to_string(size) + ")";
        case Kind::Text:
            return "text";
        case Kind::DateTime:
            return "datetime";
    }
    // Reached only when kind holds a value outside the enumerators.
    return "bigint";
}

// The pointer refers into columns, so it dangles once that vector grows or the schema goes.
const Column* Schema::primaryKey() const {
    for (const auto& c : columns) {
        if (c.primaryKey) return &c;
    }
    return nullptr;
}

const Column* Schema::find(const std::string& name) const {
    for (const auto& c : columns) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

std::string QuoteName(std::string_view name) {
    std::string out = "`";
    for (char c : name) {
        // A name a`b comes out as `a``b`, so it cannot end the quoting early.
        if (c == '`') out += '`';
        out += c;
    }
    out += '`';
    return out;
}

std::string DefaultLiteral(const Value& v) {
    if (auto* s = std::get_if<std::string>(&v.data())) {
        // MariaDB shows a quote inside a text default doubled.
        std::string out = "'";
        for (char c : *s) {
            if (c == '\'') out += '\'';
            out += c;
        }
        return out + "'";
    }
    // A true default gives 1 here but the word true in ColumnDefinition.
    if (auto* b = std::get_if<bool>(&v.data())) return *b ? "1" : "0";
    return v.asText();
}

std::string ColumnDefinition(const Column& c) {
    std::string out = QuoteName(c.name) + " " + c.type.ddl();
    if (c.primaryKey) {
        // An AUTO_INCREMENT column cannot have a default, so def and notNull are ignored for the
        // primary key.
        out += " NOT NULL AUTO_INCREMENT";
    } else {
        if (c.notNull) out += " NOT NULL";
        if (c.def) {
            // Works on a copy, so the schema's own default keeps its secret mark.
            Value plain = *c.def;
            plain.markSecret(false);
            out += " DEFAULT " + (std::holds_alternative<bool>(plain.data())
                                      ? std::string(plain.asBool() ? "true" : "false")
                                  : std::holds_alternative<std::string>(plain.data())
                                      ? QuoteText(plain.asText())
                                      : plain.asText());
        }
    }
    if (!c.comment.empty()) out += " COMMENT " + QuoteText(c.comment);
    return out;
}

std::string CreateTableSql(const Schema& s) {
    std::string sql = "CREATE TABLE " + QuoteName(s.table) + " (";
    bool first = true;
    for (const auto& c : s.columns) {
        if (!first) sql += ",";
        first = false;
        sql += ColumnDefinition(c);
    }
    // Only the first flagged column gets the key clause, while ColumnDefinition writes
    // AUTO_INCREMENT for each flagged one: flag a single column.
    if (const Column* pk = s.primaryKey()) sql += ",PRIMARY KEY (" + QuoteName(pk->name) + ")";
    // One clause per column: a name shared by two columns would be declared twice, so wider
    // indexes belong in indexes.
    for (const auto& c : s.columns) {
        if (!c.index.empty())
            sql += ",INDEX " + QuoteName(c.index) + " (" + QuoteName(c.name) + ")";
    }
    for (const auto& ix : s.indexes) {
        sql += ix.unique ? ",UNIQUE INDEX " : ",INDEX ";
        sql += QuoteName(ix.name) + " (";
        for (size_t i = 0; i < ix.columns.size(); ++i) {
            if (i) sql += ",";
            sql += QuoteName(ix.columns[i]);
        }
        sql += ")";
    }
    sql += ")";
    return sql;
}

}  // namespace zv::db
