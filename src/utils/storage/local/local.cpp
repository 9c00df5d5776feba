/*
 * Keeps objects as plain files under a configured root. PathOf turns a key into a path, and the
 * file operations then work on that path. Writes go through CreateFile, which makes missing
 * directories, and reads through OpenAsReadOnly. System error codes for a missing file or a
 * refusal become the shared errors that callers compare by value. Init publishes the driver twice:
 * in current for Instance, and in the registry for lookup by name.
 */
#include "utils/storage/local/local.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/io/path.hpp"

namespace storage::local {
namespace {

// Atomic because Init may replace the driver while other threads call Instance; a caller's
// shared_ptr keeps its own driver alive.
std::atomic<std::shared_ptr<const Driver>> current;

constexpr unsigned kDirMode = 0777;
constexpr mode_t kFileMode = 0777;

// Creates (or truncates) a file for writing, with its missing parent directories.
zv::Result<zv::io::File> CreateFile(const std::string& path) {
    // A directory that could not be made shows up as a failure of the open below.
    zv::io::MakeDirs(std::string(zv::io::DirPart(path)), kDirMode);
    int err = 0;
    auto file = zv::io::File::Open(path, O_RDWR | O_CREAT | O_TRUNC, kFileMode, err);
    if (!file.valid()) {
        if (err == EACCES || err == EPERM) return FileNoPermissionErr;
        return zv::Error(zv::io::SysErrorText("open", path, err));
    }
    return file;
}

// Exists and Size handle ENOENT before calling this, since a missing file is a plain false for one
// and FileNotFoundErr for the other.
zv::Error StatError(const std::string& path, int err) {
    if (err == EACCES || err == EPERM) return FileNoPermissionErr;
    return zv::Error(zv::io::SysErrorText("stat", path, err));
}

}  // namespace

std::string Driver::PathOf(const std::string& key) const {
    return zv::io::JoinPath(config_.RootDir, NormalizeKey(key));
}

// Copies until the reader ends, so the declared length plays no part.
zv::Status Driver::Put(const std::string& key, zv::io::Reader& r, int64_t) const {
    auto file = CreateFile(PathOf(key));
    if (!file) return file.error();
    auto copied = zv::io::Copy(file.value(), r);
    file.value().Close();
    return copied.status();
}

zv::Status Driver::PutFile(const std::string& key, const std::string& localFile) const {
    auto opened = OpenAsReadOnly(PathOf(localFile));
    if (!opened) return opened.error();
    auto status = Put(key, opened.value().file, opened.value().info.size);
    opened.value().file.Close();
    return status;
}

zv::Result<std::unique_ptr<zv::io::ReadCloser>> Driver::Get(const std::string& key) const {
    auto opened = OpenAsReadOnly(PathOf(key));
    if (!opened) return opened.error();
    return std::unique_ptr<zv::io::ReadCloser>(
        std::make_unique<zv::io::File>(std::move(opened.value().file)));
}

zv::Status Driver::Rename(const std::string& srcKey, const std::string& destKey) const {
    const std::string src = PathOf(srcKey);
    // rename gives ENOENT both for a missing source and for a missing destination directory, so
    // the source is checked first to tell them apart.
    auto exists = Exists(srcKey);
    if (!exists) return exists.error();
    if (!exists.value()) return FileNotFoundErr;
    const std::string dest = PathOf(destKey);
    // rename creates no directories: moving a.txt to x/y/a.txt needs x/y to exist first.
    zv::io::MakeDirs(std::string(zv::io::DirPart(dest)), kDirMode);
    if (std::rename(src.c_str(), dest.c_str()) != 0) {
        return zv::Error("rename " + src + " " + dest + ": " + std::strerror(errno));
    }
    return {};
}

zv::Status Driver::Copy(const std::string& srcKey, const std::string& destKey) const {
    auto src = OpenAsReadOnly(PathOf(srcKey));
    if (!src) return src.error();
    auto dest = CreateFile(PathOf(destKey));
    if (!dest) return dest.error();
    auto copied = zv::io::Copy(dest.value(), src.value().file);
    dest.value().Close();
    src.value().file.Close();
    return copied.status();
}

zv::Result<bool> Driver::Exists(const std::string& key) const {
    const std::string path = PathOf(key);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    if (errno == ENOENT) return false;
    return StatError(path, errno);
}

zv::Result<int64_t> Driver::Size(const std::string& key) const {
    const std::string path = PathOf(key);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return static_cast<int64_t>(st.st_size);
    if (errno == ENOENT) return FileNotFoundErr;
    return StatError(path, errno);
}

zv::Status Driver::Delete(const std::string& key) const {
    const std::string path = PathOf(key);
    if (std::remove(path.c_str()) == 0) return {};
    // errno is saved at once because later library calls may overwrite it.
    const int err = errno;
    if (err == ENOENT) return FileNotFoundErr;
    if (err == EACCES || err == EPERM) return FileNoPermissionErr;
    return zv::Error(zv::io::SysErrorText("remove", path, err));
}

std::string Driver::Url(const std::string& key) const {
    // RootDir does not appear in the URL: key a\b.png gives AppUrl followed by /a/b.png.
    return config_.AppUrl + "/" + NormalizeKey(key);
}

zv::Result<std::shared_ptr<const Storage>> Init(const Config& config) {
    auto driver = std::make_shared<const Driver>(config);
    current.store(driver);
    Register(std::string(storage::Local), driver);
    return std::shared_ptr<const Storage>(driver);
}

std::shared_ptr<const Driver> Instance() {
    return current.load();
}

}  // namespace storage::local
