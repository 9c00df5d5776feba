/*
 * Picks content types and converts HTTP dates. The extension is looked up in a fixed table; when
 * that gives an empty result, a caller can pass the file's first bytes to SniffContentType, which
 * always gives some type. The functions keep no state between calls.
 */
#include "platform/http/mime.hpp"

#include <strings.h>

#include <array>
#include <ctime>
#include <utility>

#include "platform/http/header_text.hpp"

namespace zv::http {

std::string ContentTypeByExtension(std::string_view fileName) {
    // The count is part of the array's type: a new row needs it raised, or the code does not
    // compile.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".xml", "text/xml; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".md", "text/markdown; charset=utf-8"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".avif", "image/avif"},
        {".bmp", "image/bmp"},
        {".tif", "image/tiff"},
        {".tiff", "image/tiff"},
        {".svg", "image/svg+xml"},
        {".ico", "image/vnd.microsoft.icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".wasm", "application/wasm"},
        {".pdf", "application/pdf"},
        {".mp4", "video/mp4"},
        {".mp3", "audio/mpeg"},
    }};
    auto slash = fileName.rfind('/');
    auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    // Only the last dot counts: "a.tar.gz" is looked up as ".gz", which is not in the table.
    std::string_view ext = fileName.substr(dot);
    for (const auto& [e, type] : kTypes) {
        if (IEquals(e, ext)) {
            return std::string(type);
        }
    }
    return {};
}

bool Compressible(std::string_view contentType) {
    auto has = [&](std::string_view part) {
        return contentType.find(part) != std::string_view::npos;
    };
    // The parts may stand anywhere, so "application/problem+json; charset=utf-8" matches through
    // "json". Case matters here.
    return contentType.starts_with("text/") || has("json") || has("javascript") || has("xml") ||
           has("svg") || has("wasm");
}

std::string SniffContentType(std::string_view head) {
    size_t i = 0;
    while (i < head.size() &&
           (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        ++i;
    std::string_view rest = head.substr(i);
    // Leading blanks are skipped and case is ignored, so a line break followed by "<!DOCTYPE
    // HTML>" still counts as HTML.
    for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body", "<!--"}) {
        if (rest.size() >= tag.size() && strncasecmp(rest.data(), tag.data(), tag.size()) == 0)
            return "text/html; charset=utf-8";
    }
    for (unsigned char c : head) {
        // A control byte such as 0 marks binary data. Bytes from 0x80 up pass, so UTF-8 counts as
        // text, and so does an empty file.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1b)
            return "application/octet-stream";
    }
    return "text/plain; charset=utf-8";
}

std::string HttpDate(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // Zero gives "Thu, 01 Jan 1970 00:00:00 GMT". gmtime_r fills the local tm, so concurrent calls
    // share no buffer.
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

int64_t ParseHttpDate(std::string_view text) {
    std::string s(text);
    std::tm tm{};
    for (const char* format :
         {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %d %H:%M:%S %Y"}) {
        // A failed attempt may have filled some fields, which must not leak into the next format.
        tm = {};
        const char* end = strptime(s.c_str(), format, &tm);
        // The whole text must match, so trailing characters are refused. timegm reads the fields
        // as UTC whatever the local time zone.
        if (end != nullptr && *end == '\0') return static_cast<int64_t>(timegm(&tm));
    }
    return -1;
}

}  // namespace zv::http
