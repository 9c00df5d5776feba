#pragma once
// Column groups shared by most tables; records embed them by inheritance and their descriptors
// add the group's columns in place with the Add* helpers of columns.hpp.
#include <chrono>
#include <cstdint>
#include <string>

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

}  // namespace models
