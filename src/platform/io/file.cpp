/*
 * Wraps POSIX descriptors in objects that own them and feeds their bytes to callers through the
 * Reader interface. Copy and ReadAll pull from a Reader until it gives 0, so a whole file, a byte
 * range or a string in memory can be the source. A range is read with ReadAt, which leaves the
 * descriptor's shared position alone, while Read, Write and Rewind work on that position. Failed
 * calls become error texts built by SysErrorText from errno.
 */
#include "platform/io/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zv::io {

std::string SysErrorText(const std::string& op, const std::string& path, int err) {
    return op + " " + path + ": " + std::strerror(err);
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    // Without this check a self-move would close the descriptor and leave the object empty.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

File File::Open(const std::string& path, int flags, mode_t mode, int& err) {
    File f;
    f.path_ = path;
    // A signal can interrupt open before it finishes, which is no real failure, so it is tried
    // again.
    do {
        f.fd_ = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (f.fd_ < 0 && errno == EINTR);
    err = f.fd_ < 0 ? errno : 0;
    return f;
}

File File::Temporary(int& err) {
    const char* dir = std::getenv("TMPDIR");
    std::string base = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    File f;
    f.path_ = base + "/(temporary)";
    // O_TMPFILE takes the directory, not a file name, so path_ holds only a label for error texts.
    f.fd_ = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (f.fd_ < 0) {
        // File systems without O_TMPFILE: a named file, removed at once.
        std::string name = base + "/zv-XXXXXX";
        // mkostemp replaces the XXXXXX inside name, so the unlink below removes the file actually
        // created. The open descriptor keeps the data alive until it is closed.
        f.fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (f.fd_ >= 0) ::unlink(name.c_str());
    }
    err = f.fd_ < 0 ? errno : 0;
    return f;
}

Status File::Rewind() {
    if (::lseek(fd_, 0, SEEK_SET) < 0) return Error(SysErrorText("seek", path_, errno));
    return {};
}

Result<size_t> File::Read(char* buf, size_t n) {
    for (;;) {
        ssize_t got = ::read(fd_, buf, n);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) return Error(SysErrorText("read", path_, errno));
    }
}

Status File::Write(const char* buf, size_t n) {
    while (n > 0) {
        // write may take fewer bytes than asked: if 3 of 10 are taken, buf advances by 3 and the
        // loop goes on with 7.
        ssize_t put = ::write(fd_, buf, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            return Error(SysErrorText("write", path_, errno));
        }
        buf += put;
        n -= static_cast<size_t>(put);
    }
    return {};
}

Result<size_t> File::ReadAt(char* buf, size_t n, uint64_t offset) const {
    for (;;) {
        ssize_t got = ::pread(fd_, buf, n, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) return Error(SysErrorText("read", path_, errno));
    }
}

bool File::Stat(FileInfo& info, int& err) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        err = errno;
        return false;
    }
    info.size = static_cast<int64_t>(st.st_size);
    info.isDir = S_ISDIR(st.st_mode);
    info.modTimeSeconds = static_cast<int64_t>(st.st_mtime);
    err = 0;
    return true;
}

Status File::Close() {
    if (fd_ < 0) return {};
    // fd_ becomes -1 before the result is known, so neither a second Close nor the destructor can
    // close a number the system may have reused. For the same reason close is not retried after
    // EINTR.
    int rc = ::close(std::exchange(fd_, -1));
    if (rc != 0 && errno != EINTR) return Error(SysErrorText("close", path_, errno));
    return {};
}

Result<size_t> SectionReader::Read(char* buf, size_t n) {
    if (offset_ >= end_) return size_t{0};
    // Keeps the read inside the range: with offset_ 90, end_ 100 and n 64, only 10 bytes are asked
    // for.
    if (n > end_ - offset_) n = static_cast<size_t>(end_ - offset_);
    auto got = file_->ReadAt(buf, n, offset_);
    if (!got) return got;
    // The range has bytes left here, so a read of 0 means the file is shorter than the range.
    // Giving 0 would look like a normal end and hide the truncation.
    if (got.value() == 0) return Error("read " + file_->path() + ": unexpected end of file");
    offset_ += got.value();
    return got;
}

Result<std::unique_ptr<FileSection>> FileSection::Open(const std::string& path, uint64_t offset,
                                                       uint64_t length) {
    int err = 0;
    File file = File::Open(path, O_RDONLY, 0, err);
    if (!file.valid()) return Error(SysErrorText("open", path, err));
    return std::make_unique<FileSection>(std::move(file), offset, length);
}

Result<size_t> StringReader::Read(char* buf, size_t n) {
    // Once pos_ reaches the end, n becomes 0, which readers take as the end.
    n = std::min(n, data_.size() - pos_);
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

Result<int64_t> Copy(File& dst, Reader& src) {
    std::array<char, 64 * 1024> buf;
    int64_t total = 0;
    for (;;) {
        auto got = src.Read(buf.data(), buf.size());
        if (!got) return got.error();
        if (got.value() == 0) return total;
        if (auto err = dst.Write(buf.data(), got.value()); !err.ok()) return err.error();
        total += static_cast<int64_t>(got.value());
    }
}

Result<std::string> ReadAll(Reader& src) {
    std::string out;
    std::array<char, 16 * 1024> buf;
    for (;;) {
        auto got = src.Read(buf.data(), buf.size());
        if (!got) return got.error();
        if (got.value() == 0) return out;
        out.append(buf.data(), got.value());
    }
}

}  // namespace zv::io
