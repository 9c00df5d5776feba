#pragma once
#include "platform/core/result.hpp"

namespace bootstraps {

// Connects what config.yaml names at start; with both connections standing, runs the follow-up
// and mounts the API groups.
zv::Status AutoInstall();

}  // namespace bootstraps
