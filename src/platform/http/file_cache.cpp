/*
 * Keeps whole files in memory together with their header values. Fresh returns an entry only while
 * the file's current metadata agree with it; after a null result, Load can read the opened file,
 * replace the entry and make room for it. Entries are shared and read-only, so one dropped from
 * the map stays valid for whoever holds it. The lock guards the map and total_ but is not held
 * during file access.
 */
#include "platform/http/file_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/http/entity_tags.hpp"
#include "platform/http/mime.hpp"

namespace zv::http {
namespace {

std::shared_ptr<const std::string> ReadWhole(int fd, int64_t size) {
    auto out = std::make_shared<std::string>();
    out->resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < out->size()) {
        // pread takes its own offset, so the descriptor's file position does not matter and is not
        // moved.
        ssize_t n = ::pread(fd, out->data() + done, out->size() - done, static_cast<off_t>(done));
        if (n < 0) return nullptr;
        // The file ended before the expected size; the bytes read so far are kept.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    out->resize(done);
    return out;
}

bool Same(const FileInfo& a, const struct stat& st) {
    return !S_ISLNK(st.st_mode) && a.device == static_cast<uint64_t>(st.st_dev) &&
           a.inode == static_cast<uint64_t>(st.st_ino) && a.size == st.st_size &&
           a.mtimeNs == static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

std::shared_ptr<const FileCache::Entry> FileCache::Fresh(const std::string& key, int dirFd,
                                                         const char* rel) {
    std::shared_ptr<const Entry> entry;
    {
        std::lock_guard lk(mu_);
        auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        entry = it->second;
    }
    struct stat st {};
    // A stale entry is not erased here; it stays until Load replaces it or drops it for room.
    if (::fstatat(dirFd, rel, &st, AT_SYMLINK_NOFOLLOW) != 0 || !Same(entry->info, st))
        return nullptr;
    return entry;
}

std::shared_ptr<const FileCache::Entry> FileCache::Load(const std::string& key,
                                                        const FileInfo& info, int fd) {
    auto bytes = ReadWhole(fd, std::min(info.size, kMaxFileBytes));
    if (!bytes) return nullptr;
    auto entry = std::make_shared<Entry>();
    entry->info = info;
    entry->info.size = static_cast<int64_t>(bytes->size());  // the file may have changed meanwhile
    entry->bytes = bytes;
    entry->contentType = ContentTypeByExtension(key);
    if (entry->contentType.empty())
        entry->contentType = SniffContentType(std::string_view(*bytes).substr(0, 512));
    // Whole seconds: 1500000000 ns gives 1. Zero or less leaves lastModified empty.
    const int64_t mtime = info.mtimeNs / 1000000000;
    if (mtime > 0) entry->lastModified = HttpDate(mtime);
    entry->etag = FileEntityTag(entry->info.size, entry->info.mtimeNs);

    std::lock_guard lk(mu_);
    if (auto old = entries_.find(key); old != entries_.end()) {
        // The old size leaves total_ first, so a reloaded file is not counted twice.
        total_ -= old->second->info.size;
        entries_.erase(old);
    }
    // Over the bound: drop entries (any) until the new one fits.
    for (auto it = entries_.begin();
         it != entries_.end() && total_ + entry->info.size > kMaxTotalBytes;) {
        total_ -= it->second->info.size;
        it = entries_.erase(it);
    }
    // At most 2 MiB against a bound of 64 MiB, so the entry fits even if the others all had to go.
    entries_.emplace(key, entry);
    total_ += entry->info.size;
    return entry;
}

FileCache& FileCache::Shared() {
    static FileCache cache;
    return cache;
}

}  // namespace zv::http
