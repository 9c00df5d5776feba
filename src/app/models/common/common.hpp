#pragma once
// Column groups shared by most tables; records embed them by inheritance.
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
};

struct SoftDeletes {
    int64_t DeletedAt = 0;
};

struct Ip {
    std::string Ip;
    std::string Expand;  // not stored
    std::string IpLocation;
};

}  // namespace models
