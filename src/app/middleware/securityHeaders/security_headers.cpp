#include "app/middleware/securityHeaders/security_headers.hpp"

#include <string>

namespace securityHeaders {
namespace {

constexpr const char* kPageSources =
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
    return ChatPages({});
}

zv::http::Handler ChatPages(const std::vector<std::string>& embeddingSites) {
    std::string policy = kPageSources;
    for (const auto& origin : embeddingSites) policy += " " + origin;
    // A browser that knows frame-ancestors ignores X-Frame-Options beside it; one that knows only
    // the older header would refuse every other site, so it is sent only when there is none.
    const bool sameOriginOnly = embeddingSites.empty();
    return [policy = std::move(policy), sameOriginOnly](zv::http::Context& c) {
        Common(c);
        c.Header("Content-Security-Policy", policy);
        if (sameOriginOnly) c.Header("X-Frame-Options", "SAMEORIGIN");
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
