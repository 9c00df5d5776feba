/*
 * Writes the head of an HTTP/1.1 response, from the status line to the blank line, onto the end of
 * a caller's buffer. AppendResponseHead copies the response's own headers after filtering them,
 * then adds the length, date and connection fields itself. StatusHasBody decides whether a length
 * is sent, and CurrentHttpDate makes date text fit to pass in, cached per thread.
 */
#include "platform/http/response_head.hpp"

#include "platform/http/header_text.hpp"

#include <ctime>

namespace zv::http {
namespace {

// The characters HTTP allows in a token, which is what a header name must be.
bool TokenChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool ValidName(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (!TokenChar(c)) return false;
    }
    return true;
}

void AppendValue(std::string& out, std::string_view value) {
    size_t from = out.size();
    out.append(value);
    // Only the bytes just added are changed, as the line ends before them must stay. A CR or LF in
    // a value would otherwise start a new header line; "a\r\nb" becomes "a  b".
    for (size_t i = from; i < out.size(); ++i) {
        if (out[i] == '\r' || out[i] == '\n' || out[i] == '\0') out[i] = ' ';
    }
}

// A status without an entry gets an empty phrase. The status line stays well formed, since the
// space after the code is written anyway.
std::string_view Reason(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Request Entity Too Large";
        case 416:
            return "Requested Range Not Satisfiable";
        case 422:
            return "Unprocessable Entity";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

}  // namespace

// The 1xx, 204 and 304 answers end with their head, so they carry no Content-Length either.
bool StatusHasBody(int status) {
    return status >= 200 && status != 204 && status != 304;
}

void AppendResponseHead(std::string& out, const Response& res, bool keepAlive,
                        uint64_t contentLength, std::string_view date) {
    // A status outside three digits is sent as 500. The phrase and the body test below use this
    // corrected value, not res.status.
    int status = res.status >= 100 && res.status <= 999 ? res.status : 500;
    out += "HTTP/1.1 ";
    out += std::to_string(status);
    out += ' ';
    out += Reason(status);
    out += "\r\n";
    for (const auto& [name, value] : res.headers.All()) {
        // A header with an invalid name is dropped whole. The four named fields belong to this
        // function: a copy from the response could contradict the length or the connection state
        // written below.
        if (!ValidName(name) || IEquals(name, "Content-Length") || IEquals(name, "Date") ||
            IEquals(name, "Connection") || IEquals(name, "Transfer-Encoding"))
            continue;
        out += name;
        out += ": ";
        AppendValue(out, value);
        out += "\r\n";
    }
    if (StatusHasBody(status)) {
        out += "Content-Length: ";
        out += std::to_string(contentLength);
        out += "\r\n";
    }
    out += "Date: ";
    out += date;
    out += "\r\n";
    // HTTP/1.1 keeps connections open by default, so only closing needs a field.
    if (!keepAlive) out += "Connection: close\r\n";
    out += "\r\n";
}

// The text is formatted at most once for each second seen by a thread. The reference points to
// that thread's own string, which a later call on the same thread may overwrite, so copy it to
// keep it longer.
const std::string& CurrentHttpDate() {
    thread_local std::time_t cachedAt = 0;
    thread_local std::string cached;
    std::time_t now = std::time(nullptr);
    if (now != cachedAt) {
        std::tm tm{};
        // Fills the local struct, whereas gmtime would use a buffer shared between threads.
        gmtime_r(&now, &tm);
        char buf[64];
        std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        cached = buf;
        cachedAt = now;
    }
    return cached;
}

}  // namespace zv::http
