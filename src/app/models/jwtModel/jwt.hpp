#pragma once
#include <string>

#include "app/models/common/common.hpp"
#include "platform/db/table_fwd.hpp"

namespace jwtModel {

// Token-signing settings: the one row of jwts, also the jwt section of the settings.
struct Jwt : models::Id {
    std::string UserSecret;
    std::string AdminSecret;
    int64_t JwtTtl = 0;
    int64_t JwtBlacklistGracePeriod = 0;
    int64_t RefreshGracePeriod = 0;
};

const zv::db::Table<Jwt>& JwtTable();
inline const zv::db::Table<Jwt>& TableOf(const Jwt&) {
    return JwtTable();
}

}  // namespace jwtModel
