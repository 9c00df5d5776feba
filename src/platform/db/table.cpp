/*
 * Assembles SELECT text from its parts and reads the wall clock in milliseconds. Bound values
 * never enter the text.
 */
#include "platform/db/table.hpp"

namespace zv::db {

int64_t NowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string JoinWhere(const std::vector<std::string>& where) {
    if (where.size() == 1) return where[0];
    std::string out;
    for (const auto& w : where) {
        // The parentheses keep an OR inside its own condition: (a = ? OR b = ?) AND (c = ?).
        if (!out.empty()) out += " AND ";
        out += "(" + w + ")";
    }
    return out;
}

std::string BuildSelect(const SelectParts& p) {
    std::string sql = "SELECT ";
    for (size_t i = 0; i < p.columns.size(); ++i) {
        if (i) sql += ",";
        sql += QuoteName(p.columns[i]);
    }
    sql += " FROM " + QuoteName(p.table);
    std::string w = JoinWhere(p.where);
    if (!w.empty()) sql += " WHERE " + w;
    if (!p.order.empty()) sql += " ORDER BY " + p.order;
    // Zero is a real limit that yields no rows; a negative one omits the clause.
    if (p.limit >= 0) sql += " LIMIT " + std::to_string(p.limit);
    return sql;
}

}  // namespace zv::db
