#pragma once
#include <memory>

#include "platform/log/logger.hpp"

namespace bootstraps {

// Builds the application logger from the log section of the built-in settings.
std::shared_ptr<zv::log::Logger> InitializeLog();

// A rotating writer on RootDir/<filename> with the log section's limits (also used by the
// recovery reports and the SQL log).
std::shared_ptr<zv::log::RotatingWriter> NewLogWriter(const std::string& filename);

// The writer of the application log file, made once; failure reports share it so that both
// kinds of lines rotate together.
std::shared_ptr<zv::log::RotatingWriter> AppLogWriter();

}  // namespace bootstraps
