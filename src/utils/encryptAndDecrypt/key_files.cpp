/*
 * Reads key files whole and creates the directory that holds them. A failed system call becomes an
 * error made of the operation, the path and the errno text.
 */
#include "utils/encryptAndDecrypt/key_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "utils/directory/directory.hpp"

namespace encryptAndDecrypt {
namespace {

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// Reads errno, so call it before anything else that could change it.
zv::Error SysError(std::string_view op, const std::string& path) {
    return zv::Error(std::string(op) + " " + path + ": " + std::strerror(errno));
}

}  // namespace

zv::Result<std::string> ReadKeyFile(const std::string& path) {
    // The "e" flag sets close-on-exec, so a program started from this process does not inherit the
    // open key file.
    File f(std::fopen(path.c_str(), "rbe"));
    if (!f) return SysError("open", path);
    std::string out;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, n);
    if (std::ferror(f.get())) return SysError("read", path);
    return out;
}

zv::Status EnsureKeyDir(const std::string& path, mode_t mode) {
    auto exists = utils::PathExists(path);
    if (!exists) return exists.error();
    if (exists.value()) return {};
    // Parents first, each with the same mode.
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        const std::string prefix = path.substr(0, pos);
        // EEXIST is accepted because a parent may be there already or another process may have
        // just made it; the stat below then confirms that the last one is a directory.
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
            return SysError("mkdir", prefix);
        }
        if (pos == std::string::npos) break;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return SysError("stat", path);
    if (!S_ISDIR(st.st_mode)) return zv::Error("mkdir " + path + ": not a directory");
    return {};
}

}  // namespace encryptAndDecrypt
