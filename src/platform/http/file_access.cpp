/*
 * Opens regular files and folders for reading and returns the descriptor with its metadata, which
 * is read from the open descriptor so that both describe the same file. OpenInside resolves a
 * relative path beneath a root handle kept by RootFd; on a kernel without openat2 it compares
 * resolved paths and goes through OpenPath.
 */
#include "platform/http/file_access.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace zv::http {

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

std::optional<FileInfo> InfoOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return std::nullopt;
    // Seconds and nanoseconds join in one number: 2 s and 5 ns give 2000000005.
    return FileInfo{S_ISDIR(st.st_mode), st.st_size,
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                    static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<OpenedFile> OpenPath(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    auto info = InfoOf(fd.get());
    if (!info) return std::nullopt;
    return OpenedFile{std::move(fd), *info};
}

namespace {

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Kernels without openat2: resolve both paths and compare.
bool InsideRoot(const std::string& root, const std::string& path) {
    std::string r = RealPath(root);
    std::string p = RealPath(path);
    if (r.empty() || p.empty()) return false;
    // The separator test keeps siblings out: with root /srv/www, the path /srv/www2/a shares the
    // prefix but has '2' where '/' is needed.
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

}  // namespace

int RootFd(const std::string& root) {
    static std::mutex mu;
    static std::unordered_map<std::string, int> fds;
    std::lock_guard lk(mu);
    auto it = fds.find(root);
    if (it != fds.end()) return it->second;
    int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Only success is remembered, so a missing root is tried again on the next call. The
    // descriptor stays open and belongs to this table; callers must not close it.
    if (fd >= 0) fds.emplace(root, fd);
    return fd;
}

std::optional<OpenedFile> OpenInside(const std::string& root, const std::string& rel) {
    int rootFd = RootFd(root);
    if (rootFd < 0) return std::nullopt;
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    Fd fd(static_cast<int>(
        ::syscall(SYS_openat2, rootFd, rel.empty() ? "." : rel.c_str(), &how, sizeof how)));
    if (fd.get() < 0) {
        // ENOSYS means the kernel lacks the call. Any other error is final, so a path the kernel
        // refused is not tried again below.
        if (errno != ENOSYS) return std::nullopt;
        std::string full = rel.empty() ? root : root + "/" + rel;
        if (!InsideRoot(root, full)) return std::nullopt;
        return OpenPath(full);
    }
    auto info = InfoOf(fd.get());
    if (!info) return std::nullopt;
    return OpenedFile{std::move(fd), *info};
}

}  // namespace zv::http
