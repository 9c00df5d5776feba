/*
 * Tells whether a path exists by calling stat, keeping "not there" apart from "could not be
 * examined".
 */
#include "utils/directory/directory.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace utils {

zv::Result<bool> PathExists(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    // stat follows symbolic links, so a dangling link counts as missing.
    if (errno == ENOENT) return false;
    return zv::Error("stat " + path + ": " + std::strerror(errno));
}

}  // namespace utils
