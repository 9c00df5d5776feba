#pragma once
// A private file (mode 0600) for one request's body, removed when its owner lets it go.
#include <optional>
#include <string>

namespace zv::http {

class TemporaryFile {
  public:
    // A new file named "zv-body-XXXXXX" in dir (created 0700 when missing); none on failure.
    static std::optional<TemporaryFile> Create(const std::string& dir);
    TemporaryFile(TemporaryFile&& o) noexcept;
    TemporaryFile& operator=(TemporaryFile&& o) noexcept;
    ~TemporaryFile();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

  private:
    TemporaryFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    void Remove();

    int fd_ = -1;
    std::string path_;
};

// Removes the body files that a process ended by a signal left behind in dir.
void RemoveStaleTemporaryFiles(const std::string& dir);

}  // namespace zv::http
