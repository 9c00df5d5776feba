#pragma once
// The list/add/update/delete pattern over one table descriptor: a kind of row states its texts
// and the members say only what they write.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/services/common/database.hpp"
#include "platform/core/result.hpp"
#include "platform/db/table.hpp"

namespace admin::myBotService {

// What the members of one kind answer when a lookup or a write fails. A write failure is the
// prefix followed directly by the database's error text.
struct RowTexts {
    std::string_view notFound;
    std::string_view addFailed;
    std::string_view updateFailed;
    std::string_view deleteFailed;
    std::string_view updateNotFound = {};  // when the update's differs from notFound
};

// Children by weight, heaviest first (the order text as the SQL log shows it).
inline const zv::db::PreloadSpec kByWeight{"", {}, "weight  DESC"};

inline zv::Error Failed(std::string_view prefix, const zv::Error& cause) {
    return zv::Error(std::string(prefix) + cause.what());
}

template <class T>
class Rows {
  public:
    constexpr Rows(const zv::db::Table<T>& (*table)(), RowTexts texts)
        : table_(table), texts_(texts) {}

    const zv::db::Table<T>& Table() const { return table_(); }

    // The row with this id, with the children that load asks the query for; any failure is
    // the not-found text.
    template <class Load = void (*)(zv::db::Query<T>&)>
    zv::Result<T> Read(
        int64_t id, Load load = [](zv::db::Query<T>&) {}, std::string_view notFound = {}) const {
        if (notFound.empty()) notFound = texts_.notFound;
        auto db = services::DB();
        if (!db) return zv::Error(std::string(notFound));
        auto query = Table().Find().Where("id = ?", {id});
        load(query);
        auto row = query.First(*db.value());
        if (!row) return zv::Error(std::string(notFound));
        return row;
    }

    // Inserts the row; zero values take their column defaults, in the answer too.
    zv::Result<T> Add(T row) const {
        auto db = services::DB();
        if (!db) return Failed(texts_.addFailed, db.error());
        if (auto failed = Table().Insert(*db.value(), row); !failed.ok())
            return Failed(texts_.addFailed, failed.error());
        return row;
    }

    // Reads the row, lets change set what the request carries, and saves the whole row.
    template <class Change>
    zv::Result<T> Update(int64_t id, Change&& change) const {
        auto row = Read(
            id, [](zv::db::Query<T>&) {}, texts_.updateNotFound);
        if (!row) return row;
        std::forward<Change>(change)(row.value());
        if (auto failed = Save(row.value(), texts_.updateFailed); !failed.ok())
            return failed.error();
        return row;
    }

    // Saves every column of the row; a failure is the prefix and the database's text.
    zv::Status Save(T& row, std::string_view failedPrefix) const {
        auto db = services::DB();
        if (!db) return Failed(failedPrefix, db.error());
        if (auto failed = Table().Save(*db.value(), row); !failed.ok())
            return Failed(failedPrefix, failed.error());
        return std::nullopt;
    }

    // Deletes the row and gives it as it was read; rows linked to it stay.
    zv::Result<T> Delete(int64_t id) const {
        auto row = Read(id);
        if (!row) return row;
        auto db = services::DB();
        if (!db) return Failed(texts_.deleteFailed, db.error());
        auto gone = Table().Delete(*db.value(), row.value());
        if (!gone) return Failed(texts_.deleteFailed, gone.error());
        return row;
    }

    // Whether some row has this value in the column; a failed count counts as none.
    bool Exists(std::string_view column, const std::string& value) const {
        auto db = services::DB();
        if (!db) return false;
        auto n =
            Table().Find().Where(zv::db::QuoteName(column) + " = ?", {value}).Count(*db.value());
        return n && n.value() > 0;
    }

  private:
    const zv::db::Table<T>& (*table_)();
    RowTexts texts_;
};

// All rows whatever their status, heaviest first, each with its buttons heaviest first.
template <class T>
zv::Result<std::vector<T>> ListWithButtons(const zv::db::Table<T>& table) {
    auto db = services::DB();
    if (!db) return db.error();
    return table.Find().Order("weight desc,id desc").Preload("buttons", kByWeight).All(*db.value());
}

}  // namespace admin::myBotService
