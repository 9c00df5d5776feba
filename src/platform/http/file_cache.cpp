#include "platform/http/file_cache.hpp"

#include <unistd.h>

#include "platform/http/mime.hpp"

namespace zv::http {
namespace {

constexpr int64_t kMaxCachedFile = 2 << 20;
constexpr int64_t kMaxCacheBytes = 64 << 20;

std::shared_ptr<const std::string> ReadWhole(int fd) {
    auto out = std::make_shared<std::string>();
    char buf[1 << 16];
    for (off_t offset = 0;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, offset);
        if (n < 0) return nullptr;
        if (n == 0) break;
        out->append(buf, static_cast<size_t>(n));
        offset += n;
    }
    return out;
}

}  // namespace

std::optional<FileCache::Entry> FileCache::Get(const std::string& path, const FileInfo& info,
                                               int fd) {
    {
        std::lock_guard lk(mu_);
        auto it = entries_.find(path);
        if (it != entries_.end() && it->second.mtimeNs == info.mtimeNs &&
            it->second.size == info.size)
            return it->second;
    }
    auto bytes = ReadWhole(fd);
    if (!bytes) return std::nullopt;
    std::string type = ContentTypeByExtension(path);
    if (type.empty()) type = SniffContentType(std::string_view(*bytes).substr(0, 512));
    const int64_t mtime = info.mtimeNs / 1000000000;
    Entry entry{info.mtimeNs, static_cast<int64_t>(bytes->size()), bytes, type,
                mtime > 0 ? HttpDate(mtime) : std::string()};
    if (entry.size <= kMaxCachedFile) {
        std::lock_guard lk(mu_);
        if (total_ + entry.size > kMaxCacheBytes) {
            entries_.clear();
            total_ = 0;
        }
        if (auto old = entries_.find(path); old != entries_.end()) total_ -= old->second.size;
        entries_.insert_or_assign(path, entry);
        total_ += entry.size;
    }
    return entry;
}

FileCache& FileCache::Shared() {
    static FileCache cache;
    return cache;
}

}  // namespace zv::http
