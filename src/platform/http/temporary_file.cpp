/*
 * Ties a file on disk to one owning object: Create makes it, moves hand it on, and Remove closes
 * and unlinks it. The prefix shared with the stale-file sweep is how leftovers are recognised.
 */
#include "platform/http/temporary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace zv::http {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kPrefix = "zv-body-";
}

std::optional<TemporaryFile> TemporaryFile::Create(const std::string& dir) {
    std::error_code ec;
    // True only when the folder was created just now, so an existing one keeps its mode.
    if (fs::create_directories(dir, ec)) ::chmod(dir.c_str(), 0700);
    std::string pattern = dir + "/" + std::string(kPrefix) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return std::nullopt;
    return TemporaryFile(fd, std::string(name.data()));
}

TemporaryFile::TemporaryFile(TemporaryFile&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), path_(std::move(o.path_)) {
    // A moved-from string may keep its text, and the old owner would then unlink the new owner's
    // file.
    o.path_.clear();
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& o) noexcept {
    if (this != &o) {
        Remove();
        fd_ = std::exchange(o.fd_, -1);
        path_ = std::move(o.path_);
        o.path_.clear();
    }
    return *this;
}

TemporaryFile::~TemporaryFile() {
    Remove();
}

void TemporaryFile::Remove() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) ::unlink(path_.c_str());  // the handler may have moved it away
    path_.clear();
}

// Goes by the name prefix alone, so it must run before bodies in use exist in dir.
void RemoveStaleTemporaryFiles(const std::string& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().filename().string().starts_with(kPrefix)) fs::remove(entry.path(), ec);
    }
}

}  // namespace zv::http
