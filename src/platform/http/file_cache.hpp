#pragma once
// File bytes kept in memory and checked against the file's size and modification time on every
// use, so an edited file is served fresh.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/http/file_access.hpp"

namespace zv::http {

class FileCache {
  public:
    struct Entry {
        int64_t mtimeNs = 0;
        int64_t size = 0;
        std::shared_ptr<const std::string> bytes;
        std::string contentType;
        std::string lastModified;  // HTTP date of the modification time; empty when unknown
    };

    // The file's bytes and content type; read from fd when not cached or changed.
    std::optional<Entry> Get(const std::string& path, const FileInfo& info, int fd);

    static FileCache& Shared();

  private:
    std::mutex mu_;
    std::unordered_map<std::string, Entry> entries_;
    int64_t total_ = 0;
};

}  // namespace zv::http
