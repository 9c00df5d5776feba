/*
 * Compresses response bodies for clients that accept gzip. The handler made by Gzip checks the
 * request, sets the headers and registers Compress, which looks at the response itself and either
 * compresses it or takes Content-Encoding back. Shared bodies go through a cache of compressed
 * copies; others are compressed each time. Both use GzipCompress, which borrows a Deflater from a
 * process-wide pool. Pool and cache each have their own lock, and neither is held while data is
 * compressed.
 */
#include "platform/http/gzip.hpp"

#include "platform/http/mime.hpp"

#include <zlib.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace zv::http {
namespace {

// One zlib stream and the level it was made for. zlib's internal state points back to the
// z_stream, so the object must stay at one address; the pool therefore passes it around by
// unique_ptr.
struct Deflater {
    z_stream stream{};
    int level;
    explicit Deflater(int lvl) : level(lvl) {
        // 15 + 16: gzip wrapper; memLevel 8 is zlib's default.
        if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
    }
    ~Deflater() { deflateEnd(&stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

class DeflaterPool {
  public:
    std::unique_ptr<Deflater> Take(int level) {
        {
            std::lock_guard lk(mu_);
            for (size_t i = 0; i < free_.size(); ++i) {
                // Compares the requested numbers, so streams made for -1 and for 6 are kept apart.
                if (free_[i]->level == level) {
                    auto d = std::move(free_[i]);
                    free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
                    return d;
                }
            }
        }
        return std::make_unique<Deflater>(level);
    }
    void Give(std::unique_ptr<Deflater> d) {
        // A reset readies the stream for the next buffer but keeps its allocated memory, which is
        // what pooling saves.
        deflateReset(&d->stream);
        std::lock_guard lk(mu_);
        // With 256 already free, the stream is not kept and ends with d.
        if (free_.size() < 256) free_.push_back(std::move(d));
    }

  private:
    std::mutex mu_;
    std::vector<std::unique_ptr<Deflater>> free_;
};

DeflaterPool& Pool() {
    static DeflaterPool pool;
    return pool;
}

bool Contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

std::string_view Extension(std::string_view path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/v1.2/readme" has no extension, "/a/b.png"
    // gives ".png".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return path.substr(dot);
}

bool BodyAllowed(int status) {
    return status >= 200 && status != 204 && status != 304;
}

// Compressed copies of cached files, kept while the file's bytes live, within a bound in bytes.
class CompressedCache {
  public:
    static constexpr size_t kMaxBytes = 32 << 20;

    std::shared_ptr<const std::string> Get(const std::shared_ptr<const std::string>& source,
                                           int level) {
        std::lock_guard lk(mu_);
        auto it = entries_.find(source.get());
        // The key is an address, which a new string can reuse once the old one is freed. The weak
        // pointer shows that the entry was made from this very string.
        if (it != entries_.end() && it->second.level == level && it->second.source.lock() == source)
            return it->second.compressed;
        return nullptr;
    }

    void Put(const std::shared_ptr<const std::string>& source, int level,
             std::shared_ptr<const std::string> compressed) {
        std::lock_guard lk(mu_);
        if (auto old = entries_.find(source.get()); old != entries_.end()) {
            total_ -= old->second.compressed->size();
            entries_.erase(old);
        }
        // With 31.5 MiB held and 1 MiB to add, 32.5 exceeds 32, so the cache shrinks to 31 MiB
        // first.
        if (total_ + compressed->size() > kMaxBytes) Shrink(kMaxBytes - compressed->size());
        total_ += compressed->size();
        entries_[source.get()] = {source, level, std::move(compressed)};
    }

  private:
    struct Entry {
        // Weak, so the cache does not keep the uncompressed bytes alive. An expired entry stays
        // until Shrink drops it or Put meets the same address again.
        std::weak_ptr<const std::string> source;
        int level = 0;
        std::shared_ptr<const std::string> compressed;
    };

    // Drops copies of files gone from the file cache first, then any, down to target bytes.
    void Shrink(size_t target) {
        for (bool anyEntry : {false, true}) {
            for (auto it = entries_.begin(); it != entries_.end() && total_ > target;) {
                if (anyEntry || it->second.source.expired()) {
                    total_ -= it->second.compressed->size();
                    it = entries_.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    std::mutex mu_;
    std::unordered_map<const std::string*, Entry> entries_;
    size_t total_ = 0;
};

CompressedCache& Compressed() {
    static CompressedCache cache;
    return cache;
}

}  // namespace

std::string GzipCompress(std::string_view data, int level) {
    auto d = Pool().Take(level);
    std::string out;
    // Room for the worst case, so that a single deflate call with Z_FINISH can end the stream.
    out.resize(deflateBound(&d->stream, static_cast<uLong>(data.size())) + 32);
    d->stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    d->stream.avail_in = static_cast<uInt>(data.size());
    d->stream.next_out = reinterpret_cast<Bytef*>(out.data());
    d->stream.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&d->stream, Z_FINISH);
    // Must come before Give, whose reset sets total_out back to zero.
    out.resize(d->stream.total_out);
    Pool().Give(std::move(d));
    if (rc != Z_STREAM_END) throw std::runtime_error("gzip compression failed");
    return out;
}

namespace {

// Files are compressed only when small enough to be cached and of a text type; large files and
// partial answers go out as they are.
void Compress(Response& res, int level) {
    // The content type is tested only for shared bodies; a body held in res.body is compressed
    // whatever its type.
    if (!BodyAllowed(res.status) || res.status == 206 || res.fileBody ||
        (res.sharedBody && !Compressible(res.headers.Get("Content-Type")))) {
        // Gzip set this header in advance. Left in place, it would make the client try to unpack
        // plain bytes.
        res.headers.Remove("Content-Encoding");
        return;
    }
    if (res.sharedBody) {
        auto gz = Compressed().Get(res.sharedBody, level);
        if (!gz) {
            gz = std::make_shared<const std::string>(GzipCompress(*res.sharedBody, level));
            // Two requests may compress the same body at the same time; the later Put replaces the
            // earlier copy, and both results remain usable.
            Compressed().Put(res.sharedBody, level, gz);
        }
        res.sharedBody = std::move(gz);
    } else {
        res.body = GzipCompress(res.body, level);
    }
    // The length must be that of the compressed bytes, so it is set after the body is replaced.
    res.headers.Set("Content-Length", std::to_string(res.Body().size()));
}

}  // namespace

Handler Gzip(GzipOptions options) {
    return [options = std::move(options)](Context& c) {
        std::string_view ext = Extension(c.Path());
        bool excluded = false;
        for (const auto& e : options.excludedExtensions) excluded = excluded || ext == e;
        if (!Contains(c.GetHeader("Accept-Encoding"), "gzip") ||
            Contains(c.GetHeader("Connection"), "Upgrade") ||
            Contains(c.GetHeader("Accept"), "text/event-stream") || excluded) {
            // Compress works on a complete body, which an event stream or an upgraded connection
            // does not have.
            c.Next();
            return;
        }
        c.Res().headers.Set("Content-Encoding", "gzip");
        c.Res().headers.Set("Vary", "Accept-Encoding");
        c.Next();
        // The level is copied, so the callback does not refer to options.
        c.Then([level = options.level](Context& c) { Compress(c.Res(), level); });
    };
}

}  // namespace zv::http
