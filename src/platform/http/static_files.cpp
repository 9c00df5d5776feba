/*
 * Answers requests for files on disk, from a folder or for one fixed file. The handlers built at
 * the end ask the shared FileCache for a fresh entry first; failing that, they open the file and
 * ServeOpened picks cached bytes or a stream by size. Both ways end in Serve, which settles the
 * conditional headers, then the range, and sets the body.
 */
#include "platform/http/static_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/http/byte_ranges.hpp"
#include "platform/http/entity_tags.hpp"
#include "platform/http/file_access.hpp"
#include "platform/http/file_cache.hpp"
#include "platform/http/header_text.hpp"
#include "platform/http/html.hpp"
#include "platform/http/mime.hpp"
#include "platform/net/url.hpp"

namespace zv::http {
namespace fs = std::filesystem;

namespace {

std::string BaseName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The target is relative, so the client resolves it against the address it asked for and the
// route's prefix stays in place. With the query "x=1", "docs/" becomes "docs/?x=1".
void LocalRedirect(Context& c, const std::string& to) {
    std::string location = to;
    if (!c.Req().rawQuery.empty()) location += "?" + c.Req().rawQuery;
    c.Header("Location", location);
    c.Status(301);
}

// What is served: cached bytes, or a large file streamed from its open descriptor.
struct Content {
    int64_t size = 0;
    int64_t mtime = 0;
    std::string contentType;
    std::string lastModified;
    std::string etag;
    // Null for a streamed file; the code below tests this pointer, not fd, to choose how to
    // answer.
    std::shared_ptr<const std::string> bytes;
    std::shared_ptr<const Fd> fd;
};

// Clears the other two bodies so that the response has a single source. The shared descriptor
// stays open while the response holds the FileBody, even after the handler has returned.
void SetFileBody(Context& c, int status, std::string contentType, std::shared_ptr<const Fd> fd,
                 std::vector<FileBody::Part> parts) {
    auto& res = c.Res();
    res.status = status;
    res.headers.Set("Content-Type", std::move(contentType));
    res.body.clear();
    res.sharedBody.reset();
    auto body = std::make_shared<FileBody>();
    body->fd = std::move(fd);
    body->parts = std::move(parts);
    res.fileBody = std::move(body);
    res.written = true;
}

// Needs at least one range, which Serve checks. One is answered as plain content with
// Content-Range, several as a multipart body.
void ServeRanges(Context& c, const Content& content, const std::vector<ByteRange>& ranges) {
    auto& res = c.Res();
    if (ranges.size() == 1) {
        const auto& r = ranges.front();
        res.headers.Set("Content-Range", ContentRange(r, content.size));
        if (content.bytes) {
            c.Data(
                206, content.contentType,
                content.bytes->substr(static_cast<size_t>(r.start), static_cast<size_t>(r.length)));
        } else {
            SetFileBody(c, 206, content.contentType, content.fd, {{"", r.start, r.length}});
        }
        return;
    }
    auto plan = PlanMultipart(ranges, content.size, content.contentType);
    if (content.bytes) {
        c.Data(206, plan.contentType, MultipartBody(plan, *content.bytes, ranges));
        return;
    }
    std::vector<FileBody::Part> parts;
    for (size_t i = 0; i < ranges.size(); ++i) {
        parts.push_back({std::move(plan.heads[i]), ranges[i].start, ranges[i].length});
    }
    parts.push_back({std::move(plan.tail), 0, 0});
    SetFileBody(c, 206, std::move(plan.contentType), content.fd, std::move(parts));
}

// Every value of a list field, joined as one.
std::string ListField(const Request& req, std::string_view name) {
    std::string out;
    for (const auto& [n, v] : req.headers.All()) {
        if (!IEquals(n, name)) continue;
        if (!out.empty()) out += ", ";
        out += v;
    }
    return out;
}

// ETag and Last-Modified, set by Serve before this, stay on the 304; only the type of the absent
// body goes.
void NotModified(Context& c) {
    c.Res().headers.Remove("Content-Type");
    c.Status(304);
}

// The order matters: validators are set first so that 304 and 412 answers carry them, and a range
// is looked at only once the conditions let the file be sent.
void Serve(Context& c, const Content& content) {
    const int64_t mtime = content.mtime;
    const bool getOrHead = c.Method() == "GET" || c.Method() == "HEAD";
    auto& res = c.Res();
    if (!content.lastModified.empty()) res.headers.Set("Last-Modified", content.lastModified);
    res.headers.Set("ETag", content.etag);

    std::string_view ius = c.GetHeader("If-Unmodified-Since");
    if (!ius.empty()) {
        int64_t t = ParseHttpDate(ius);
        // A negative time makes the header count as not sent. Both sides are whole seconds, so a
        // change within the same second passes.
        if (t >= 0 && mtime > t) {
            c.Status(412);
            return;
        }
    }
    // If-None-Match, when sent, decides alone; a date later than now says nothing of this file.
    const std::string inm = ListField(c.Req(), "If-None-Match");
    if (!inm.empty()) {
        if (getOrHead && NoneMatchHolds(inm, content.etag)) return NotModified(c);
    } else if (std::string_view ims = c.GetHeader("If-Modified-Since"); getOrHead && !ims.empty()) {
        int64_t t = ParseHttpDate(ims);
        if (t >= 0 && t <= static_cast<int64_t>(std::time(nullptr)) && mtime <= t)
            return NotModified(c);
    }

    res.headers.Set("Accept-Ranges", "bytes");
    const int64_t size = content.size;
    std::string_view range = c.GetHeader("Range");
    std::string_view ifRange = c.GetHeader("If-Range");
    // If-Range keeps the range only if the client's copy is still current. A date must equal the
    // file's time exactly, a later one is not enough; on a mismatch the whole file goes out with
    // 200.
    if (!range.empty() && getOrHead && !ifRange.empty() &&
        !(IsEntityTag(ifRange) ? StrongMatch(ifRange, content.etag)
                               : ParseHttpDate(ifRange) == mtime))
        range = {};
    if (!range.empty() && getOrHead) {
        auto ranges = ParseRange(range, size);
        if (!ranges) {
            res.headers.Set("Content-Range", "bytes */" + std::to_string(size));
            c.String(416, "invalid range: failed to overlap\n");
            return;
        }
        // Ranges that add up to more than the file are answered with the whole file: two of 600
        // bytes on a file of 1000 make 1200, so the request falls through to 200. An empty list
        // does the same.
        int64_t sum = 0;
        for (const auto& r : *ranges) sum += r.length;
        if (!ranges->empty() && sum <= size) return ServeRanges(c, content, *ranges);
    }
    if (content.bytes) {
        res.status = 200;
        res.headers.Set("Content-Type", content.contentType);
        res.body.clear();
        res.sharedBody = content.bytes;
        res.fileBody.reset();
        res.written = true;
        return;
    }
    SetFileBody(c, 200, content.contentType, content.fd, {{"", 0, size}});
}

void ServeCached(Context& c, const FileCache::Entry& entry) {
    Serve(c, Content{entry.info.size, entry.info.mtimeNs / 1000000000, entry.contentType,
                     entry.lastModified, entry.etag, entry.bytes, nullptr});
}

// A file just opened: small ones through the cache, large ones streamed from disk.
void ServeOpened(Context& c, const std::string& path, OpenedFile file, const Handler& notFound) {
    const FileInfo& info = file.info;
    if (info.size <= FileCache::kMaxFileBytes) {
        auto entry = FileCache::Shared().Load(path, info, file.fd.get());
        if (!entry) return notFound(c);
        return ServeCached(c, *entry);
    }
    Content content;
    content.size = info.size;
    content.mtime = info.mtimeNs / 1000000000;
    content.contentType = ContentTypeByExtension(path);
    // The extension gave no type, so up to 512 leading bytes decide. A failed or empty read sniffs
    // an empty text.
    if (content.contentType.empty()) {
        char head[512];
        ssize_t n = ::pread(file.fd.get(), head, sizeof head, 0);
        content.contentType =
            SniffContentType(std::string_view(head, n > 0 ? static_cast<size_t>(n) : 0));
    }
    if (content.mtime > 0) content.lastModified = HttpDate(content.mtime);
    content.etag = FileEntityTag(info.size, info.mtimeNs);
    content.fd = std::make_shared<const Fd>(std::move(file.fd));
    Serve(c, content);
}

// A folder that cannot be opened gives an empty list, since the iterator made with an error code
// then starts at its end.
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
        // The link is escaped as a URL path first, then as HTML for the attribute; the visible
        // name needs only the second.
        body += "<a href=\"" + HtmlEscape(zv::net::LinkPathEscape(n)) + "\">" + HtmlEscape(n) +
                "</a>\n";
    }
    body += "</pre>\n";
    c.Data(200, "text/html; charset=utf-8", std::move(body));
}

}  // namespace

// Works on the text alone, without touching the disk. "/a/./b//../c" gives "a/c", "/../x" gives
// "x", and "/" gives an empty string, which StaticHandler takes as the root itself.
std::optional<std::string> CleanRelativePath(std::string_view requestPath) {
    if (requestPath.find('\\') != std::string_view::npos ||
        requestPath.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string_view> parts;
    size_t i = 0;
    // With <= a path ending in a slash yields one last empty segment, which is skipped; i then
    // passes the size and ends the loop.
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

// An address with a trailing slash stands for a folder, one without for a file. A mismatch is
// redirected, so that relative links in a page resolve against the right folder.
Handler StaticHandler(std::string root, bool listDirectories, Handler notFound) {
    return [root = std::move(root), listDirectories, notFound](Context& c) {
        std::string name(c.Param("filepath"));
        if (name.empty() || name.front() != '/') name.insert(name.begin(), '/');
        auto rel = CleanRelativePath(name);
        if (!rel) return notFound(c);
        constexpr std::string_view indexSuffix = "/index.html";
        if (name.size() >= indexSuffix.size() &&
            name.compare(name.size() - indexSuffix.size(), indexSuffix.size(), indexSuffix) == 0) {
            // An index is served under its folder's address: "/docs/index.html" goes to "/docs/",
            // without a check that the file exists.
            return LocalRedirect(c, "./");
        }
        std::string full = rel->empty() ? root : root + "/" + *rel;
        // A fresh entry saves the open below. A trailing slash skips this, or a cached file would
        // be served where the redirect at the end is due.
        if (!rel->empty() && name.back() != '/') {
            if (auto entry = FileCache::Shared().Fresh(full, RootFd(root), rel->c_str()))
                return ServeCached(c, *entry);
        }
        auto file = OpenInside(root, *rel);
        if (!file) return notFound(c);
        if (file->info.isDir) {
            if (name.back() != '/') return LocalRedirect(c, BaseName(name) + "/");
            std::string indexRel = rel->empty() ? "index.html" : *rel + "/index.html";
            auto index = OpenInside(root, indexRel);
            if (index && !index->info.isDir)
                return ServeOpened(c, full + "/index.html", std::move(*index), notFound);
            if (!listDirectories) return notFound(c);
            return ServeListing(c, full);
        }
        // For "/a/b.txt/" this gives "../b.txt", which the client resolves to "/a/b.txt".
        if (name.back() == '/') return LocalRedirect(c, "../" + BaseName(name));
        ServeOpened(c, full, std::move(*file), notFound);
    };
}

// The path is fixed when the route is made, so it needs no cleaning or redirects; a folder there
// counts as missing.
Handler FileHandler(std::string path, Handler notFound) {
    return [path = std::move(path), notFound](Context& c) {
        if (auto entry = FileCache::Shared().Fresh(path, AT_FDCWD, path.c_str()))
            return ServeCached(c, *entry);
        auto file = OpenPath(path);
        if (!file || file->info.isDir) return notFound(c);
        ServeOpened(c, path, std::move(*file), notFound);
    };
}

}  // namespace zv::http
