#pragma once
// Small files kept in memory. A cached file is checked against the file on disk on every use
// (one stat: device, inode, size and modification time), so an edited or replaced file is
// served fresh. Larger files are never held: they are streamed from disk.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/http/file_access.hpp"

namespace zv::http {

class FileCache {
  public:
    static constexpr int64_t kMaxFileBytes = 2 << 20;
    static constexpr int64_t kMaxTotalBytes = 64 << 20;

    struct Entry {
        FileInfo info;
        std::shared_ptr<const std::string> bytes;
        std::string contentType;
        std::string lastModified;  // HTTP date of the modification time; empty when unknown
        std::string etag;
    };

    // The cached entry of key when the file at rel under dirFd is still the one cached. A
    // symbolic link in the last place never matches (it is opened, and checked, instead).
    std::shared_ptr<const Entry> Fresh(const std::string& key, int dirFd, const char* rel);

    // Reads an open file of at most kMaxFileBytes and keeps it under key.
    std::shared_ptr<const Entry> Load(const std::string& key, const FileInfo& info, int fd);

    static FileCache& Shared();

  private:
    std::mutex mu_;
    std::unordered_map<std::string, std::shared_ptr<const Entry>> entries_;
    int64_t total_ = 0;
};

}  // namespace zv::http
