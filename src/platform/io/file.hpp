#pragma once
// Files as byte streams: an owned descriptor, readers over a whole file or a byte range of one,
// and a bounded-buffer copy. Nothing here holds a file's content whole in memory.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/result.hpp"

namespace zv::io {

// A source of bytes. Read gives the number of bytes placed in buf; 0 means the end.
class Reader {
  public:
    virtual ~Reader() = default;
    virtual Result<size_t> Read(char* buf, size_t n) = 0;
};

// A reader the caller closes (closing twice is harmless).
class ReadCloser : public Reader {
  public:
    virtual Status Close() = 0;
};

struct FileInfo {
    int64_t size = 0;
    bool isDir = false;
    int64_t modTimeSeconds = 0;
};

// "op path: reason" for an errno value.
std::string SysErrorText(const std::string& op, const std::string& path, int err);

// An owned file descriptor; closed on destruction.
class File : public ReadCloser {
  public:
    File() = default;
    ~File() override;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens path with open(2) flags; on failure the returned file is not valid and err holds
    // errno.
    static File Open(const std::string& path, int flags, mode_t mode, int& err);
    // A file without a name in the temporary directory, gone when closed.
    static File Temporary(int& err);

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    Result<size_t> Read(char* buf, size_t n) override;
    // Writes all of buf.
    Status Write(const char* buf, size_t n);
    // Reads up to n bytes at offset without moving the file position.
    Result<size_t> ReadAt(char* buf, size_t n, uint64_t offset) const;
    // File information; on failure err holds errno.
    bool Stat(FileInfo& info, int& err) const;
    Status Close() override;
    // Back to the first byte.
    Status Rewind();

  private:
    int fd_ = -1;
    std::string path_;
};

// The bytes [offset, offset + length) of an open file; the file must outlive the reader.
class SectionReader : public Reader {
  public:
    SectionReader(const File& file, uint64_t offset, uint64_t length)
        : file_(&file), offset_(offset), end_(offset + length) {}
    Result<size_t> Read(char* buf, size_t n) override;
    uint64_t Remaining() const { return end_ - offset_; }

  private:
    const File* file_;
    uint64_t offset_;
    uint64_t end_;
};

// A byte range of a file opened by path, owning its descriptor.
class FileSection : public ReadCloser {
  public:
    static Result<std::unique_ptr<FileSection>> Open(const std::string& path, uint64_t offset,
                                                     uint64_t length);
    FileSection(File file, uint64_t offset, uint64_t length)
        : file_(std::move(file)), reader_(file_, offset, length) {}
    FileSection(const FileSection&) = delete;
    FileSection& operator=(const FileSection&) = delete;

    Result<size_t> Read(char* buf, size_t n) override { return reader_.Read(buf, n); }
    Status Close() override { return file_.Close(); }

  private:
    File file_;
    SectionReader reader_;  // reads file_, which never moves
};

// Bytes held by someone else (tests, small payloads).
class StringReader : public ReadCloser {
  public:
    explicit StringReader(std::string data) : data_(std::move(data)) {}
    Result<size_t> Read(char* buf, size_t n) override;
    Status Close() override { return {}; }

  private:
    std::string data_;
    size_t pos_ = 0;
};

// Copies src into dst until src ends, through a fixed buffer. Gives the bytes copied.
Result<int64_t> Copy(File& dst, Reader& src);

// Every byte of a reader as a string (for small streams only).
Result<std::string> ReadAll(Reader& src);

}  // namespace zv::io
