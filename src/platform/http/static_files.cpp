#include "platform/http/static_files.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/http/byte_ranges.hpp"
#include "platform/http/file_access.hpp"
#include "platform/http/file_cache.hpp"
#include "platform/http/html.hpp"
#include "platform/http/mime.hpp"

namespace zv::http {
namespace fs = std::filesystem;

namespace {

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

void ServeContent(Context& c, const std::string& path, const OpenedFile& file,
                  const Handler& notFound) {
    const FileInfo& info = file.info;
    auto entry = FileCache::Shared().Get(path, info, file.fd.get());
    if (!entry) {
        notFound(c);
        return;
    }
    int64_t mtime = info.mtimeNs / 1000000000;
    const bool getOrHead = c.Method() == "GET" || c.Method() == "HEAD";
    auto& res = c.Res();
    if (!entry->lastModified.empty()) res.headers.Set("Last-Modified", entry->lastModified);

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
            auto multipart = Multipart(bytes, *ranges, entry->contentType);
            c.Data(206, std::move(multipart.contentType), std::move(multipart.body));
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
