/*
 * Gives table descriptors one shared definition for each column group, so that a name, type or
 * comment is changed in one place. Each helper takes the members' addresses through T, so T must
 * have the matching group from common.hpp, and a missing one fails at compile time.
 */
#pragma once
// The columns of the shared groups, added in place by each table descriptor.
#include <string>

#include "app/models/common/common.hpp"
#include "platform/db/table.hpp"

namespace models {

template <class T>
void AddId(zv::db::Table<T>& t) {
    // For a record that inherits models::Id, &T::Id is a pointer to a member of that base, so Col
    // has to accept base members.
    t.Col(&T::Id, {.name = "id", .type = zv::db::BigInt(), .comment = "id", .primaryKey = true});
}

template <class T>
void AddAdminID(zv::db::Table<T>& t) {
    t.Col(&T::AdminID,
          {.name = "admin_id", .type = zv::db::BigInt(), .notNull = true, .comment = "管理员id"});
}

template <class T>
void AddTimestamps(zv::db::Table<T>& t) {
    t.Col(&T::CreatedAt, {.name = "created_at",
                          .type = zv::db::BigInt(),
                          .comment = "创建时间",
                          .autoCreateTime = true});
    t.Col(&T::UpdatedAt, {.name = "updated_at",
                          .type = zv::db::BigInt(),
                          .comment = "更新时间",
                          .autoUpdateTime = true});
    // The display texts get no column; FormatTime or FormatTime2 has to fill them after a record
    // is loaded.
    t.JsonOnly(&T::DisplayCreatedAt, "displayCreatedAt");
    t.JsonOnly(&T::DisplayUpdatedAt, "displayUpdatedAt");
}

// The table name makes the index name distinct for each table: "admins" gives
// idx_admins_deleted_at.
template <class T>
void AddSoftDeletes(zv::db::Table<T>& t, const std::string& table) {
    t.Col(&T::DeletedAt,
          {.name = "deleted_at",
           .type = zv::db::BigInt(),
           .comment = "软删除时间",
           .index = "idx_" + table + "_deleted_at"},
          "-");
}

template <class T>
void AddIp(zv::db::Table<T>& t) {
    t.Col(&T::Ip, {.name = "ip", .type = zv::db::Varchar(), .comment = "ip地址"}, "-");
    t.JsonOnly(&T::Expand, "expand");
    t.Col(&T::IpLocation,
          {.name = "ip_location", .type = zv::db::Varchar(), .comment = "ip地址定位"});
}

}  // namespace models
