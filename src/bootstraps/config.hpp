#pragma once

namespace bootstraps {

// Reads config.yaml into ConfigWriter, starts watching it, applies its port, and tells whether
// its database parameters are complete.
bool InitializeConfigWriter();

// The path read at start: APP_CONFIG when set and not empty, else config/config.yaml.
const char* ConfigPath();

}  // namespace bootstraps
