#pragma once
// Outgoing HTTP GET for any number of threads. Each thread keeps its own libcurl handle and
// with it its live connections; DNS answers and TLS sessions are shared process-wide.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zv::net {

struct HttpGetOptions {
    std::vector<std::pair<std::string, std::string>> headers;  // sent as given
    std::chrono::milliseconds timeout{30000};                  // the whole call, redirects included
    int64_t maxBodyBytes = 8 << 20;                            // a larger answer fails the call
    long maxRedirects = 10;
};

enum class HttpErrorKind {
    BuildRequest,  // the address cannot be made into a request
    Send,          // connect, TLS, redirects, a bound hit, an invalid header
    Read,          // the final answer's body broke off
};

struct HttpError {
    HttpErrorKind kind;
    std::string message;  // the transport's reason; never holds the address
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

struct HttpResult {
    HttpResponse response;
    std::optional<HttpError> error;
    bool ok() const { return !error.has_value(); }
};

// "x-api-key" -> "X-Api-Key": upper case at the start and after each hyphen, lower case
// elsewhere; a name holding a byte outside the header token set is returned unchanged.
std::string CanonicalHeaderKey(const std::string& name);

// GET url. Any status is a response; only transport failures are errors.
HttpResult HttpGet(const std::string& url, const HttpGetOptions& options);

}  // namespace zv::net
