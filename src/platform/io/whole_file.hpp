#pragma once
// A whole file written in one call, with the errors' texts naming the path.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace zv::io {

// Creates or truncates the file; a new file gets the mode (less the umask). With forceMode an
// existing file is also brought to exactly that mode before anything is written.
Status WriteWholeFile(const std::string& path, std::string_view content, mode_t mode,
                      bool forceMode);

// For secrets (keys, passwords, the configuration): readable and writable by the owner only,
// also when the file existed with wider permissions.
inline Status WriteOwnerOnly(const std::string& path, std::string_view content) {
    return WriteWholeFile(path, content, 0600, true);
}

}  // namespace zv::io
