#include "platform/net/http_client.hpp"

#include <gtest/gtest.h>

#include "../support/local_http_server.hpp"

using namespace zv::net;
using zvtest::Answer;
using zvtest::LocalHttpServer;
using zvtest::Request;

namespace {

std::string Route(const Request& r, LocalHttpServer&) {
    if (r.target == "/to-ftp") {
        return Answer(302, "", "text/plain", "Location: ftp://127.0.0.1/x\r\n");
    }
    if (r.target == "/teapot") return Answer(418, "short and stout", "text/plain");
    if (r.target == "/short") {
        return "HTTP/1.1 200 OK\r\nContent-Length: 50\r\nConnection: close\r\n\r\nabc";
    }
    if (r.target == "/keep") return Answer(200, "kept", "text/plain", "");
    if (r.target == "/garbage") return "not http at all\r\n\r\n";
    return Answer(200, "{}");
}

HttpGetOptions Quick() {
    HttpGetOptions o;
    o.timeout = std::chrono::milliseconds(5000);
    return o;
}

}  // namespace

TEST(HttpGet, StatusAndBody) {
    LocalHttpServer server{Route};
    auto r = HttpGet(server.Url("/teapot"), Quick());
    ASSERT_TRUE(r.ok()) << r.error->message;
    EXPECT_EQ(r.response.status, 418);
    EXPECT_EQ(r.response.body, "short and stout");
}

TEST(HttpGet, ClassifiesFailures) {
    LocalHttpServer server{Route};
    struct Case {
        std::string url;
        HttpErrorKind kind;
    };
    const Case cases[] = {
        {"", HttpErrorKind::BuildRequest},
        {"gopher://127.0.0.1/", HttpErrorKind::BuildRequest},
        {"http://[::1", HttpErrorKind::BuildRequest},
        {server.Url("/to-ftp"), HttpErrorKind::Send},
        {server.Url("/short"), HttpErrorKind::Read},
        {server.Url("/garbage"), HttpErrorKind::Send},
    };
    for (const auto& c : cases) {
        auto r = HttpGet(c.url, Quick());
        ASSERT_FALSE(r.ok()) << c.url;
        EXPECT_EQ(static_cast<int>(r.error->kind), static_cast<int>(c.kind))
            << c.url << ": " << r.error->message;
        EXPECT_FALSE(r.error->message.empty());
    }
}

TEST(HttpGet, RejectsHeadersThatWouldSplitTheRequest) {
    LocalHttpServer server{Route};
    const std::pair<std::string, std::string> bad[] = {
        {"X-Evil", "a\r\nInjected: 1"}, {"bad name", "v"}, {"", "v"}, {"X:Y", "v"}};
    for (const auto& h : bad) {
        auto o = Quick();
        o.headers = {h};
        auto r = HttpGet(server.Url("/"), o);
        ASSERT_FALSE(r.ok()) << h.first;
        EXPECT_EQ(static_cast<int>(r.error->kind), static_cast<int>(HttpErrorKind::Send));
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpGet, EmptyHeaderValueIsSentEmpty) {
    LocalHttpServer server{Route};
    auto o = Quick();
    o.headers = {{"X-Empty", ""}};
    ASSERT_TRUE(HttpGet(server.Url("/"), o).ok());
    EXPECT_EQ(server.Requests().at(0).HeaderExact("X-Empty"), std::vector<std::string>{""});
}

TEST(HttpGet, CallsToOneOriginReuseAKeptAliveConnection) {
    LocalHttpServer server{Route};
    auto get = [&] {
        auto r = HttpGet(server.Url("/keep"), Quick());
        return r.ok() ? r.response.body : r.error->message;
    };
    EXPECT_EQ(get(), "kept");
    EXPECT_EQ(get(), "kept");
    std::thread other([&] { EXPECT_EQ(get(), "kept"); });
    other.join();
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(CanonicalHeaderKey, Forms) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"x-api-key", "X-Api-Key"},
        {"AUTHORIZATION", "Authorization"},
        {"-x--y-", "-X--Y-"},
        {"x_api-KEY", "X_api-Key"},
        {"bad name", "bad name"},
        {"ünï", "ünï"},
        {"", ""},
        {"1a-2b", "1a-2b"},
    };
    for (const auto& c : cases) EXPECT_EQ(CanonicalHeaderKey(c.in), c.out) << c.in;
}
