/*
 * Replaces a file's content in one call: open and truncate, set the mode if asked, write until
 * nothing is left, then close. Each failure returns at once with errno's text, and a failure after
 * the open can leave the file empty or partly written.
 */
#include "platform/io/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zv::io {
namespace {

Error SysError(std::string_view op, const std::string& path) {
    return Error(std::string(op) + " " + path + ": " + std::strerror(errno));
}

// Closes the descriptor on every way out.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

}  // namespace

Status WriteWholeFile(const std::string& path, std::string_view content, mode_t mode,
                      bool forceMode) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (fd.get() < 0) return SysError("open", path);
    // The mode given to open is ignored for an existing file, and fchmod is not subject to the
    // umask.
    if (forceMode && ::fchmod(fd.get(), mode) != 0) return SysError("chmod", path);
    while (!content.empty()) {
        const ssize_t n = ::write(fd.get(), content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return SysError("write", path);
        }
        content.remove_prefix(static_cast<size_t>(n));
    }
    // release hands the descriptor over so the destructor does not close it again, and a failure
    // reported by close reaches the caller.
    if (::close(fd.release()) != 0) return SysError("close", path);
    return std::nullopt;
}

}  // namespace zv::io
