#pragma once
#include <memory>

#include "platform/log/logger.hpp"

namespace bootstraps {

// Builds the application logger from the log section of the built-in settings.
std::shared_ptr<zv::log::Logger> InitializeLog();

// A rotating writer on RootDir/<filename> with the log section's limits (also used by the
// recovery reports and the SQL log).
std::shared_ptr<zv::log::RotatingWriter> NewLogWriter(const std::string& filename);

}  // namespace bootstraps
