#include "platform/net/http_call.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/core/cpu_pool.hpp"
#include "platform/net/curl_handle.hpp"

namespace zv::net {
namespace {

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

struct Exchange {
    const HttpCall* call = nullptr;
    HttpReply reply;
    std::optional<std::string> failure;  // a reader, sink or bound failure
};

bool EqualFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new answer (after a redirect or an interim 100): its headers replace the last ones.
        x->reply.headers.clear();
        x->reply.body.clear();
        return n;
    }
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        x->reply.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const size_t n = size * count;
    if (x->call->sink != nullptr) {
        if (auto err = x->call->sink->Write(data, n); !err.ok()) {
            x->failure = err.error().what();
            return 0;
        }
        return n;
    }
    if (static_cast<int64_t>(x->reply.body.size() + n) > x->call->maxBodyBytes) {
        x->failure =
            "response body larger than " + std::to_string(x->call->maxBodyBytes) + " bytes";
        return 0;
    }
    x->reply.body.append(data, n);
    return n;
}

struct ReaderSource {
    io::Reader* reader;
    std::optional<std::string>* failure;
};

size_t OnRead(char* buf, size_t size, size_t count, void* user) {
    auto* src = static_cast<ReaderSource*>(user);
    auto got = src->reader->Read(buf, size * count);
    if (!got) {
        *src->failure = got.error().what();
        return CURL_READFUNC_ABORT;
    }
    return got.value();
}

using HeaderList = std::unique_ptr<curl_slist, detail::SlistDeleter>;

// The call's headers as libcurl takes them; a line break or NUL in one would forge others.
Result<HeaderList> HeaderLines(const HttpCall& call) {
    HeaderList headers;
    auto add = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown != nullptr) {
            headers.release();
            headers.reset(grown);
        }
    };
    for (const auto& [name, value] : call.headers) {
        for (char c : name + value) {
            if (c == '\r' || c == '\n' || c == '\0') return Error("invalid header " + name);
        }
        add(value.empty() ? name + ":" : name + ": " + value);
    }
    // Uploads start at once instead of waiting for a "100 Continue".
    add("Expect:");
    return headers;
}

// Where the call goes and how long it may take; the answer is read into x.
void SetTransfer(CURL* easy, const HttpCall& call, Exchange& x, char* errorText) {
    curl_easy_setopt(easy, CURLOPT_URL, call.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, call.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(call.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(call.stallTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
}

// What libcurl reads a streamed or multipart body through, kept until the transfer ends.
struct BodySources {
    ReaderSource whole{};
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    std::vector<std::unique_ptr<ReaderSource>> parts;
};

void SetForm(CURL* easy, const HttpCall& call, Exchange& x, BodySources& sources) {
    sources.mime.reset(curl_mime_init(easy));
    for (const auto& p : call.form) {
        curl_mimepart* part = curl_mime_addpart(sources.mime.get());
        curl_mime_name(part, p.name.c_str());
        if (!p.fileName.empty()) curl_mime_filename(part, p.fileName.c_str());
        if (p.reader != nullptr) {
            sources.parts.push_back(
                std::make_unique<ReaderSource>(ReaderSource{p.reader, &x.failure}));
            curl_mime_data_cb(part, static_cast<curl_off_t>(p.size), &OnRead, nullptr, nullptr,
                              sources.parts.back().get());
        } else {
            curl_mime_data(part, p.value.data(), p.value.size());
        }
    }
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, sources.mime.get());
}

// The body: a form, a stream, or the text held in the call; none for GET and HEAD.
void SetBody(CURL* easy, const HttpCall& call, Exchange& x, BodySources& sources) {
    if (!call.form.empty()) {
        SetForm(easy, call, x, sources);
    } else if (call.reader != nullptr) {
        sources.whole = ReaderSource{call.reader, &x.failure};
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);  // PUT unless a custom method is set
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &OnRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, &sources.whole);
        if (call.readerLength >= 0) {
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE,
                             static_cast<curl_off_t>(call.readerLength));
        }
    } else if (call.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (call.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (!call.body.empty() || call.method == "POST" || call.method == "PUT") {
        // A body held in memory (often empty, but then still with its zero length).
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(call.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, call.body.c_str());
    }
}

// A method that the body's kind does not already imply is named outright.
void SetMethod(CURL* easy, const HttpCall& call) {
    const bool natural = call.method == "GET" || call.method == "HEAD" ||
                         (call.method == "POST" && call.reader == nullptr) ||
                         (call.method == "PUT" && call.reader != nullptr);
    if (!natural) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, call.method.c_str());
}

}  // namespace

std::string HttpReply::Header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (EqualFold(k, name)) return v;
    }
    return {};
}

namespace {

Result<HttpReply> PerformHere(const HttpCall& call) {
    CURL* easy = detail::ThisThreadHandle();
    if (easy == nullptr) return Error("cannot create a transfer handle");
    curl_easy_reset(easy);  // keeps the handle's live connections
    detail::UseSharedState(easy);
    auto headers = HeaderLines(call);
    if (!headers) return headers.error();

    Exchange x;
    x.call = &call;
    char errorText[CURL_ERROR_SIZE] = {0};
    SetTransfer(easy, call, x, errorText);
    BodySources sources;
    SetBody(easy, call, x, sources);
    SetMethod(easy, call);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.value().get());

    CURLcode code = curl_easy_perform(easy);
    // Nothing of this call may stay attached to the reused handle.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    if (x.failure) return Error(*x.failure);
    if (code != CURLE_OK) {
        std::string reason = curl_easy_strerror(code);
        if (errorText[0] != '\0') reason += std::string(": ") + errorText;
        return Error(reason);
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &x.reply.status);
    return std::move(x.reply);
}

}  // namespace

Result<HttpReply> Perform(const HttpCall& call) {
    // A transfer holds its thread to the end (the cloud stores' uploads): a fiber hands it to the
    // CPU pool rather than hold its loop.
    if (zv::core::InFiber()) return zv::core::RunOnCpuPool([&] { return PerformHere(call); });
    return PerformHere(call);
}

}  // namespace zv::net
