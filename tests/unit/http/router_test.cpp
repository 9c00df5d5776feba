/*
 * Checks what the router does with a path that differs from a route only by a trailing slash. It
 * answers with a redirect, but still runs the middleware of the route it leads to, so headers set
 * there appear on the redirect. The handlers append to a shared list, which shows what ran and in
 * which order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http/router.hpp"

using namespace zv::http;

namespace {

Context MakeContext(std::string method, std::string path, std::string query = "") {
    zv::http::Request req;
    req.method = std::move(method);
    req.path = std::move(path);
    req.rawQuery = std::move(query);
    return Context(std::move(req));
}

}  // namespace

TEST(RouterSlashRedirect, RunsTheMiddlewareOfTheRouteItLeadsToInPlaceOfItsHandler) {
    Router router;
    std::vector<std::string> ran;
    router.Use([&](Context& c) {
        ran.push_back("engine");
        c.Next();
        // Runs after Next has returned, so it records the status the rest of the chain has left.
        ran.push_back("engine after " + std::to_string(c.Res().status));
    });
    auto& pages = router.Group("/", {[&](Context& c) {
                                   ran.push_back("group");
                                   c.Header("X-Group", "1");
                                   c.Next();
                               }});
    pages.GET("/page", {[&](Context& c) {
                            ran.push_back("handler");
                            c.String(200, "page");
                        },
                        {}});
    pages.POST("/form", {[&](Context& c) { c.String(200, "form"); }, {}});
    auto& guarded = router.Group("/guarded");
    // Unlike the middleware of the other group, a gate is expected to stay out of redirects:
    // "/guarded/x/" gives 301 where the exact path gives 401.
    guarded.UseGate([&](Context& c) {
        c.String(401, "who are you");
        c.Abort();
    });
    guarded.GET("/x", {[&](Context& c) { c.String(200, "x"); }, {}});

    struct Case {
        std::string method, path, query;
        int status;
        // Route is the registered path, also for a redirect. Both stay empty when nothing matches.
        std::string location, route;
        std::vector<std::string> ran;
    };
    // GET is redirected with 301 and POST with 307, which makes the client repeat the method and
    // body. The query is carried over into the location.
    const Case cases[] = {
        {"GET",
         "/page/",
         "a=1",
         301,
         "/page?a=1",
         "/page",
         {"engine", "group", "engine after 301"}},
        {"POST", "/form/", "", 307, "/form", "/form", {"engine", "group", "engine after 307"}},
        {"GET", "/guarded/x/", "", 301, "/guarded/x", "/guarded/x", {"engine", "engine after 301"}},
        {"GET", "/guarded/x", "", 401, "", "/guarded/x", {"engine", "engine after 401"}},
        {"GET", "/page", "", 200, "", "/page", {"engine", "group", "handler", "engine after 200"}},
        {"GET", "/none/", "", 404, "", "", {"engine", "engine after 404"}},
    };
    for (const auto& c : cases) {
        // The handlers hold this list by reference across requests, so it must be emptied before
        // each one.
        ran.clear();
        Context ctx = MakeContext(c.method, c.path, c.query);
        router.Serve(ctx);
        EXPECT_EQ(ctx.Res().status, c.status) << c.path;
        EXPECT_EQ(ctx.Res().headers.Get("Location"), c.location) << c.path;
        EXPECT_EQ(ctx.Route(), c.route) << c.path;
        EXPECT_EQ(ran, c.ran) << c.path;
        // The guarded path is left out because its group has no middleware that sets X-Group.
        if ((c.status == 301 || c.status == 307) && c.path != "/guarded/x/") {
            EXPECT_EQ(ctx.Res().headers.Get("X-Group"), "1") << c.path;
        }
    }
}
