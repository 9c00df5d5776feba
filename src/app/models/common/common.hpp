#pragma once
// Column groups shared by most tables; records embed them by inheritance and their descriptors
// add the group's columns in place with the Add* helpers below.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/db/table.hpp"

namespace models {

struct Id {
    int64_t Id = 0;
};

struct AdminID {
    int64_t AdminID = 0;
};

struct Timestamps {
    int64_t CreatedAt = 0;  // milliseconds since the epoch
    int64_t UpdatedAt = 0;
    std::string DisplayCreatedAt;  // not stored
    std::string DisplayUpdatedAt;

    // Absolute local times "YYYY-MM-DD HH:MM:SS" (milliseconds dropped).
    void FormatTime();
    // Relative descriptions (FormatTimeFromTimestamp).
    void FormatTime2();
};

struct SoftDeletes {
    int64_t DeletedAt = 0;
};

struct Ip {
    std::string Ip;
    std::string Expand;  // not stored
    std::string IpLocation;

    // A new group for the address: Expand copied from this one, the location looked up.
    struct Ip CreateIpModel(const std::string& ip) const;
};

// Milliseconds since the epoch as local "YYYY-MM-DD HH:MM:SS" (the milliseconds are dropped).
std::string FormatLocalTime(int64_t ms);

// A relative Chinese description of how long ago ms was: seconds, minutes, hours and minutes,
// yesterday, the day before yesterday, or the full date and time.
std::string FormatTimeFromTimestamp(int64_t ms);
std::string FormatTimeFromTimestamp(int64_t ms, std::chrono::system_clock::time_point now);

// ---- the groups' columns ----

template <class T>
void AddId(zv::db::Table<T>& t) {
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
    t.JsonOnly(&T::DisplayCreatedAt, "displayCreatedAt");
    t.JsonOnly(&T::DisplayUpdatedAt, "displayUpdatedAt");
}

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
