#pragma once
// Opening served files: inside a root without ever leaving it, or by a fixed path.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace zv::http {

struct FileInfo {
    bool isDir = false;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
};

// An open file descriptor, closed on every way out.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    ~Fd();
    int get() const { return fd_; }

  private:
    int fd_;
};

struct OpenedFile {
    Fd fd;
    FileInfo info;
};

// A regular file or a folder; none for anything else or when it cannot be opened.
std::optional<OpenedFile> OpenPath(const std::string& path);

// A handle of the served folder root, opened once; -1 when it cannot be opened (yet).
int RootFd(const std::string& root);

// Opens rel inside root. The kernel refuses any resolution that leaves the root, so a symbolic
// link pointing outside is never followed.
std::optional<OpenedFile> OpenInside(const std::string& root, const std::string& rel);

}  // namespace zv::http
