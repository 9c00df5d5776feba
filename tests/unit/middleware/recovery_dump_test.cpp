/*
 * Checks that access tokens do not show up in the request dump, whether they come in the query or
 * in a header. MaskedTarget is tested alone, then RequestDump on a whole request.
 */
#include "app/middleware/recovery/recovery.hpp"

#include <gtest/gtest.h>

namespace {

TEST(RecoveryDump, AuthorizationQueryValueIsMasked) {
    struct Case {
        const char* target;
        const char* masked;
    };
    // The parameter name is compared after percent-decoding and with exact case, so
    // Author%69zation is masked and authorization is not. The name keeps its spelling; only the
    // value becomes a star.
    const Case cases[] = {
        {"/zv/api/admin/admin/info", "/zv/api/admin/admin/info"},
        {"/a?Authorization=Bearer%20abc.def", "/a?Authorization=*"},
        {"/a?x=1&Authorization=tok&y=2", "/a?x=1&Authorization=*&y=2"},
        {"/a?Author%69zation=tok", "/a?Author%69zation=*"},
        {"/a?Authorization=one&Authorization=two", "/a?Authorization=*&Authorization=*"},
        {"/a?authorization=kept&x=", "/a?authorization=kept&x="},
        {"/a?", "/a?"},
    };
    for (const auto& c : cases) EXPECT_EQ(recovery::MaskedTarget(c.target), c.masked) << c.target;
}

TEST(RecoveryDump, HeaderAndQueryTokensAreHidden) {
    zv::http::Request req;
    req.method = "GET";
    req.target = "/zv/api/admin/admin/info?Authorization=Bearer+secret-token";
    req.headers.Add("Authorization", "Bearer other-secret");
    req.headers.Add("Host", "example");
    zv::http::Context c(std::move(req));
    const std::string dump = recovery::RequestDump(c);
    // Both tokens contain "secret", so one search covers query and header.
    EXPECT_EQ(dump.find("secret"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Host: example"), std::string::npos);
}

}  // namespace
