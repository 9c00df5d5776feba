#pragma once
#include <string>

#include "platform/core/result.hpp"

namespace utils {

// True when the path can be examined, false when it does not exist, an error otherwise.
zv::Result<bool> PathExists(const std::string& path);

}  // namespace utils
