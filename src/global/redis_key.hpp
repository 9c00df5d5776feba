#pragma once
// Every key the system owns: the configured prefix, "_", and the key's own name.
#include <string>
#include <string_view>

#include "global/application.hpp"

namespace global {

inline std::string Key(std::string_view name) {
    return App().Config.App.RedisKeyPrefix + "_" + std::string(name);
}

}  // namespace global
