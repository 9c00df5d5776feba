#include "platform/http/static_files.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/http/html.hpp"
#include "platform/http/mime.hpp"

namespace zv::http {
namespace fs = std::filesystem;

namespace {

constexpr int64_t kMaxCachedFile = 2 << 20;
constexpr int64_t kMaxCacheBytes = 64 << 20;

struct FileInfo {
    bool isDir = false;
    int64_t size = 0;
    int64_t mtimeNs = 0;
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
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

struct OpenedFile {
    Fd fd;
    FileInfo info;
};

std::optional<FileInfo> InfoOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return std::nullopt;
    return FileInfo{S_ISDIR(st.st_mode), st.st_size,
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<OpenedFile> OpenPath(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    auto info = InfoOf(fd.get());
    if (!info) return std::nullopt;
    return OpenedFile{std::move(fd), *info};
}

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

// File bytes kept in memory and checked against the file's size and modification time on
// every use, so an edited file is served fresh.
class FileCache {
  public:
    struct Entry {
        int64_t mtimeNs = 0;
        int64_t size = 0;
        std::shared_ptr<const std::string> bytes;
        std::string contentType;
    };

    std::optional<Entry> Get(const std::string& path, const FileInfo& info, int fd) {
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
        Entry entry{info.mtimeNs, static_cast<int64_t>(bytes->size()), bytes, type};
        if (entry.size <= kMaxCachedFile) {
            std::lock_guard lk(mu_);
            if (total_ + entry.size > kMaxCacheBytes) {
                entries_.clear();
                total_ = 0;
            }
            auto [it, inserted] = entries_.insert_or_assign(path, entry);
            (void)it;
            total_ += entry.size;
        }
        return entry;
    }

  private:
    std::mutex mu_;
    std::unordered_map<std::string, Entry> entries_;
    int64_t total_ = 0;
};

FileCache& Cache() {
    static FileCache cache;
    return cache;
}

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Kernels without openat2: resolve both paths and compare.
bool InsideRoot(const std::string& root, const std::string& path) {
    std::string r = RealPath(root);
    std::string p = RealPath(path);
    if (r.empty() || p.empty()) return false;
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

// Directory handles of the served roots, opened once.
int RootFd(const std::string& root) {
    static std::mutex mu;
    static std::unordered_map<std::string, int> fds;
    std::lock_guard lk(mu);
    auto it = fds.find(root);
    if (it != fds.end()) return it->second;
    int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) fds.emplace(root, fd);
    return fd;
}

// Opens rel inside root. The kernel refuses any resolution that leaves the root, so a symbolic
// link pointing outside is never followed.
std::optional<OpenedFile> OpenInside(const std::string& root, const std::string& rel) {
    int rootFd = RootFd(root);
    if (rootFd < 0) return std::nullopt;
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    Fd fd(static_cast<int>(
        ::syscall(SYS_openat2, rootFd, rel.empty() ? "." : rel.c_str(), &how, sizeof how)));
    if (fd.get() < 0) {
        if (errno != ENOSYS) return std::nullopt;
        std::string full = rel.empty() ? root : root + "/" + rel;
        if (!InsideRoot(root, full)) return std::nullopt;
        return OpenPath(full);
    }
    auto info = InfoOf(fd.get());
    if (!info) return std::nullopt;
    return OpenedFile{std::move(fd), *info};
}

std::string BaseName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void LocalRedirect(Context& c, const std::string& to) {
    std::string location = to;
    if (!c.Req().rawQuery.empty()) location += "?" + c.Req().rawQuery;
    c.Header("Location", location);
    c.Status(301);
}

std::string PathEscape(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : s) {
        if (isalnum(ch) || std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(ch)) !=
                               std::string_view::npos) {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

struct ByteRange {
    int64_t start = 0;
    int64_t length = 0;
};

// Parses "bytes=a-b,c-,-n" against a size. nullopt: malformed or not satisfiable.
std::optional<std::vector<ByteRange>> ParseRange(std::string_view header, int64_t size) {
    constexpr std::string_view prefix = "bytes=";
    if (header.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::vector<ByteRange> ranges;
    bool noOverlap = false;
    std::string_view rest = header.substr(prefix.size());
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string_view part = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (part.empty()) continue;
        auto dash = part.find('-');
        if (dash == std::string_view::npos) return std::nullopt;
        auto number = [](std::string_view t) -> int64_t {
            if (t.empty() || t.size() > 18) return -1;
            int64_t v = 0;
            for (char ch : t) {
                if (ch < '0' || ch > '9') return -1;
                v = v * 10 + (ch - '0');
            }
            return v;
        };
        std::string_view a = part.substr(0, dash), b = part.substr(dash + 1);
        ByteRange r;
        if (a.empty()) {
            int64_t n = number(b);
            if (n < 0) return std::nullopt;
            if (n > size) n = size;
            r = {size - n, n};
        } else {
            int64_t start = number(a);
            if (start < 0) return std::nullopt;
            if (start >= size) {
                noOverlap = true;
                continue;
            }
            int64_t end = size - 1;
            if (!b.empty()) {
                end = number(b);
                if (end < 0 || start > end) return std::nullopt;
                if (end >= size) end = size - 1;
            }
            r = {start, end - start + 1};
        }
        ranges.push_back(r);
    }
    if (noOverlap && ranges.empty()) return std::nullopt;
    return ranges;
}

std::string ContentRange(const ByteRange& r, int64_t size) {
    return "bytes " + std::to_string(r.start) + "-" + std::to_string(r.start + r.length - 1) + "/" +
           std::to_string(size);
}

void ServeContent(Context& c, const std::string& path, const OpenedFile& file,
                  const Handler& notFound) {
    const FileInfo& info = file.info;
    auto entry = Cache().Get(path, info, file.fd.get());
    if (!entry) {
        notFound(c);
        return;
    }
    int64_t mtime = info.mtimeNs / 1000000000;
    const bool getOrHead = c.Method() == "GET" || c.Method() == "HEAD";
    auto& res = c.Res();
    if (mtime > 0) res.headers.Set("Last-Modified", HttpDate(mtime));

    std::string_view ius = c.GetHeader("If-Unmodified-Since");
    if (!ius.empty()) {
        int64_t t = ParseHttpDate(ius);
        if (t >= 0 && mtime > t) {
            c.Status(412);
            return;
        }
    }
    std::string_view ims = c.GetHeader("If-Modified-Since");
    if (getOrHead && !ims.empty() && c.GetHeader("If-None-Match").empty()) {
        int64_t t = ParseHttpDate(ims);
        if (t >= 0 && mtime <= t) {
            res.headers.Remove("Content-Type");
            c.Status(304);
            return;
        }
    }

    res.headers.Set("Accept-Ranges", "bytes");
    const int64_t size = entry->size;
    std::string_view range = c.GetHeader("Range");
    std::string_view ifRange = c.GetHeader("If-Range");
    if (!range.empty() && getOrHead && !ifRange.empty() && ParseHttpDate(ifRange) != mtime)
        range = {};
    if (!range.empty() && getOrHead) {
        auto ranges = ParseRange(range, size);
        if (!ranges) {
            res.headers.Set("Content-Range", "bytes */" + std::to_string(size));
            c.String(416, "invalid range: failed to overlap\n");
            return;
        }
        int64_t sum = 0;
        for (const auto& r : *ranges) sum += r.length;
        if (!ranges->empty() && sum <= size) {
            const std::string& bytes = *entry->bytes;
            if (ranges->size() == 1) {
                const auto& r = ranges->front();
                res.headers.Set("Content-Range", ContentRange(r, size));
                c.Data(206, entry->contentType,
                       bytes.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.length)));
                return;
            }
            std::mt19937_64 rng(std::random_device{}());
            char boundary[40];
            std::snprintf(boundary, sizeof boundary, "%016llx%016llx",
                          static_cast<unsigned long long>(rng()),
                          static_cast<unsigned long long>(rng()));
            std::string body;
            bool first = true;
            for (const auto& r : *ranges) {
                body += first ? "--" : "\r\n--";
                first = false;
                body += boundary;
                body += "\r\nContent-Range: " + ContentRange(r, size) +
                        "\r\nContent-Type: " + entry->contentType + "\r\n\r\n";
                body.append(bytes, static_cast<size_t>(r.start), static_cast<size_t>(r.length));
            }
            body += std::string("\r\n--") + boundary + "--\r\n";
            c.Data(206, std::string("multipart/byteranges; boundary=") + boundary, std::move(body));
            return;
        }
    }
    res.status = 200;
    res.headers.Set("Content-Type", entry->contentType);
    res.body.clear();
    res.sharedBody = entry->bytes;
    res.written = true;
}

void ServeListing(Context& c, const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (e.is_directory(ec)) name += "/";
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    std::string body =
        "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
    for (const auto& n : names) {
        body += "<a href=\"" + HtmlEscape(PathEscape(n)) + "\">" + HtmlEscape(n) + "</a>\n";
    }
    body += "</pre>\n";
    c.Data(200, "text/html; charset=utf-8", std::move(body));
}

}  // namespace

std::optional<std::string> CleanRelativePath(std::string_view requestPath) {
    if (requestPath.find('\\') != std::string_view::npos ||
        requestPath.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i <= requestPath.size()) {
        size_t j = requestPath.find('/', i);
        if (j == std::string_view::npos) j = requestPath.size();
        std::string_view seg = requestPath.substr(i, j - i);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        i = j + 1;
    }
    std::string out;
    for (auto p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

Handler StaticHandler(std::string root, bool listDirectories, Handler notFound) {
    return [root = std::move(root), listDirectories, notFound](Context& c) {
        std::string name(c.Param("filepath"));
        if (name.empty() || name.front() != '/') name.insert(name.begin(), '/');
        auto rel = CleanRelativePath(name);
        if (!rel) return notFound(c);
        constexpr std::string_view indexSuffix = "/index.html";
        if (name.size() >= indexSuffix.size() &&
            name.compare(name.size() - indexSuffix.size(), indexSuffix.size(), indexSuffix) == 0) {
            return LocalRedirect(c, "./");
        }
        auto file = OpenInside(root, *rel);
        if (!file) return notFound(c);
        std::string full = rel->empty() ? root : root + "/" + *rel;
        if (file->info.isDir) {
            if (name.back() != '/') return LocalRedirect(c, BaseName(name) + "/");
            std::string indexRel = rel->empty() ? "index.html" : *rel + "/index.html";
            auto index = OpenInside(root, indexRel);
            if (index && !index->info.isDir)
                return ServeContent(c, full + "/index.html", *index, notFound);
            if (!listDirectories) return notFound(c);
            return ServeListing(c, full);
        }
        if (name.back() == '/') return LocalRedirect(c, "../" + BaseName(name));
        ServeContent(c, full, *file, notFound);
    };
}

Handler FileHandler(std::string path, Handler notFound) {
    return [path = std::move(path), notFound](Context& c) {
        auto file = OpenPath(path);
        if (!file || file->info.isDir) return notFound(c);
        ServeContent(c, path, *file, notFound);
    };
}

}  // namespace zv::http
