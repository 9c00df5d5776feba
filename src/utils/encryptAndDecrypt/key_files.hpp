#pragma once
// Whole-file reads of the key files, with the errors' texts naming the path (written through
// zv::io::WriteWholeFile).
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace encryptAndDecrypt {

zv::Result<std::string> ReadKeyFile(const std::string& path);

// Creates the directory and its missing parents with the mode when it does not exist.
zv::Status EnsureKeyDir(const std::string& path, mode_t mode);

}  // namespace encryptAndDecrypt
