#include "app/middleware/securityHeaders/security_headers.hpp"

namespace securityHeaders {
namespace {

constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; "
    "img-src 'self' data: blob: https: http:; media-src 'self' blob: https: http:; "
    "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; "
    "form-action 'self'; frame-ancestors 'self'";

constexpr const char* kStoredFilePolicy =
    "sandbox; default-src 'none'; img-src 'self' data:; media-src 'self'; "
    "style-src 'unsafe-inline'; frame-ancestors 'self'";

// Remote pictures are fetched without telling their hosts which page shows them.
constexpr const char* kReferrerPolicy = "no-referrer";

void Common(zv::http::Context& c) {
    c.Header("X-Content-Type-Options", "nosniff");
    c.Header("Referrer-Policy", kReferrerPolicy);
}

}  // namespace

zv::http::Handler Pages() {
    return [](zv::http::Context& c) {
        Common(c);
        c.Header("Content-Security-Policy", kPagePolicy);
        c.Header("X-Frame-Options", "SAMEORIGIN");
        c.Next();
    };
}

zv::http::Handler StoredFiles() {
    return [](zv::http::Context& c) {
        Common(c);
        c.Header("Content-Security-Policy", kStoredFilePolicy);
        c.Next();
    };
}

}  // namespace securityHeaders
