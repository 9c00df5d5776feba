#pragma once
// Whole-file reads and writes of the key files, with the errors' texts naming the path.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace encryptAndDecrypt {

zv::Result<std::string> ReadKeyFile(const std::string& path);

// Creates or truncates the file; a new file gets the mode (less the umask). With forceMode an
// existing file is also brought to exactly that mode.
zv::Status WriteKeyFile(const std::string& path, std::string_view content, mode_t mode,
                        bool forceMode);

// Creates the directory and its missing parents with the mode when it does not exist.
zv::Status EnsureKeyDir(const std::string& path, mode_t mode);

}  // namespace encryptAndDecrypt
