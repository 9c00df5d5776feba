#include "platform/net/http_client.hpp"

#include <curl/curl.h>

#include <memory>

#include "platform/net/curl_handle.hpp"

namespace zv::net {
namespace {

// What one transfer collects.
struct Transfer {
    std::string body;
    int64_t maxBody = 0;
    bool tooLarge = false;
    bool finalHeaders = false;  // the headers of a non-redirect answer arrived
    long lastStatus = 0;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (static_cast<int64_t>(t->body.size() + n) > t->maxBody) {
        t->tooLarge = true;
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    t->body.append(data, n);
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        t->finalHeaders = false;
        t->body.clear();
        t->lastStatus = 0;
        size_t sp = line.find(' ');
        for (size_t i = sp + 1; sp != std::string_view::npos && i < line.size() && i <= sp + 3;
             ++i) {
            if (line[i] < '0' || line[i] > '9') break;
            t->lastStatus = t->lastStatus * 10 + (line[i] - '0');
        }
    } else if (line == "\r\n" || line == "\n") {
        bool redirect = t->lastStatus >= 300 && t->lastStatus < 400;
        t->finalHeaders = !redirect && t->lastStatus >= 200;
    }
    return n;
}

bool IsTokenChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

std::optional<HttpError> CheckHeader(const std::string& name, const std::string& value) {
    bool nameOk = !name.empty();
    for (unsigned char c : name) nameOk = nameOk && IsTokenChar(c);
    if (!nameOk)
        return HttpError{HttpErrorKind::Send, "invalid header field name \"" + name + "\""};
    for (unsigned char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') {
            return HttpError{HttpErrorKind::Send,
                             "invalid header field value for \"" + name + "\""};
        }
    }
    return std::nullopt;
}

HttpErrorKind Classify(CURL* easy, CURLcode code, const Transfer& t) {
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: {
            // Only an address refused before anything was sent is unbuildable; a redirect to
            // an unusable address or an answer that is not HTTP fails while sending.
            long sent = 0;
            curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &sent);
            return sent == 0 && t.lastStatus == 0 ? HttpErrorKind::BuildRequest
                                                  : HttpErrorKind::Send;
        }
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_BAD_CONTENT_ENCODING:
            return t.finalHeaders ? HttpErrorKind::Read : HttpErrorKind::Send;
        default:
            return HttpErrorKind::Send;
    }
}

std::string Reason(CURLcode code, const Transfer& t, const char* detail, const HttpGetOptions& o) {
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return "response body larger than " + std::to_string(o.maxBodyBytes) + " bytes";
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        return "timeout after " + std::to_string(o.timeout.count()) + " ms";
    }
    std::string reason = curl_easy_strerror(code);
    if (detail[0] != '\0') reason += std::string(": ") + detail;
    return reason;
}

}  // namespace

std::string CanonicalHeaderKey(const std::string& name) {
    for (unsigned char c : name) {
        if (!IsTokenChar(c)) return name;
    }
    std::string out = name;
    bool upper = true;
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        upper = c == '-';
    }
    return out;
}

HttpResult HttpGet(const std::string& url, const HttpGetOptions& options) {
    HttpResult result;
    if (url.empty()) {
        result.error = HttpError{HttpErrorKind::BuildRequest, "empty URL"};
        return result;
    }
    std::unique_ptr<curl_slist, detail::SlistDeleter> headers;
    for (const auto& [name, value] : options.headers) {
        if (auto bad = CheckHeader(name, value)) {
            result.error = std::move(bad);
            return result;
        }
        // "Name;" is how libcurl sends a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr) {
            result.error = HttpError{HttpErrorKind::BuildRequest, "out of memory"};
            return result;
        }
        headers.release();
        headers.reset(grown);
    }

    CURL* easy = detail::ThisThreadHandle();
    if (easy == nullptr) {
        result.error = HttpError{HttpErrorKind::BuildRequest, "cannot create a transfer handle"};
        return result;
    }
    curl_easy_reset(easy);  // keeps the handle's live connections
    Transfer t;
    t.maxBody = options.maxBodyBytes;
    char detail[CURL_ERROR_SIZE] = {0};
    detail::UseSharedState(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(options.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail);

    CURLcode code = curl_easy_perform(easy);
    // Nothing of this call may stay attached to the reused handle.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    if (code != CURLE_OK) {
        result.error = HttpError{Classify(easy, code, t), Reason(code, t, detail, options)};
        return result;
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.response.status);
    result.response.body = std::move(t.body);
    return result;
}

}  // namespace zv::net
