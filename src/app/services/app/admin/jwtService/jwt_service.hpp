#pragma once
#include "app/models/jwtModel/jwt.hpp"
#include "platform/core/result.hpp"

namespace admin::jwtService {

class JwtService {
  public:
    // Loads the first token-settings row into the jwt section of the settings.
    zv::Result<jwtModel::Jwt> SetJwt() const;
};

inline const JwtService Service;

}  // namespace admin::jwtService
