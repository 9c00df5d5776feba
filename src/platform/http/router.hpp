#pragma once
// Routes with groups and middleware. The table is an immutable snapshot behind an atomic
// pointer: routes can be added while serving and lookups never take a lock.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/http/context.hpp"
#include "platform/http/route_doc.hpp"

namespace zv::http {

class Router;

// How the server treats one route.
struct RouteOptions {
    bool nonBlocking = false;   // only reads memory: may run on an I/O thread
    bool callsOut = false;      // waits on remote services: counted under the outgoing-call cap
    uint64_t maxBodyBytes = 0;  // 0: the server's default limit for JSON routes
    bool bodyToFile = false;    // the body is streamed into a temporary file (uploads)
    // Run on the request head before any byte of its body is read; an answer refuses it (the
    // connection then closes). Kept cheap: it runs on the I/O thread.
    std::function<std::optional<Response>(const Request&)> beforeBody = nullptr;
};

// A route's handler with the traits the server runs it by, declared together, and what its
// clients see of it.
struct Endpoint {
    Handler handler;
    RouteOptions options;
    Describer describe = nullptr;
};

class RouterGroup {
  public:
    RouterGroup(Router& router, std::string basePath, HandlersChain handlers,
                HandlersChain answering, std::vector<Describer> describers = {})
        : router_(router),
          basePath_(std::move(basePath)),
          handlers_(std::move(handlers)),
          answering_(std::move(answering)),
          describers_(std::move(describers)) {}

    // A sub-group inherits this group's middleware; its own middleware runs after them.
    RouterGroup& Group(const std::string& relativePath, HandlersChain middleware = {});
    // Middleware for the routes added to this group from now on.
    void Use(Handler middleware) {
        handlers_.push_back(middleware);
        answering_.push_back(std::move(middleware));
    }
    // Middleware that may refuse a request (a guard, a limiter), for the routes added from now
    // on. A trailing-slash redirect to one of them skips it: the redirect reveals nothing and
    // costs nothing, and a client is owed it whatever its token.
    void UseGate(Handler gate) { handlers_.push_back(std::move(gate)); }
    // The same, with what the gate's refusal adds to the description of each route.
    void UseGate(Gate gate) {
        handlers_.push_back(std::move(gate.check));
        if (gate.describe) describers_.push_back(std::move(gate.describe));
    }
    // For the routes streaming their body to disk added from now on: the guard's check of the
    // head, run before the body is read, so a refused request stores nothing.
    void UseBeforeBody(std::function<std::optional<Response>(const Request&)> check) {
        beforeBody_ = std::move(check);
    }

    void Handle(const std::string& method, const std::string& relativePath, Endpoint endpoint);
    void GET(const std::string& p, Endpoint e) { Handle("GET", p, std::move(e)); }
    void POST(const std::string& p, Endpoint e) { Handle("POST", p, std::move(e)); }
    void PUT(const std::string& p, Endpoint e) { Handle("PUT", p, std::move(e)); }
    void DELETE(const std::string& p, Endpoint e) { Handle("DELETE", p, std::move(e)); }
    void HEAD(const std::string& p, Endpoint e) { Handle("HEAD", p, std::move(e)); }

    // Serves the files under root at relativePath/ (GET and HEAD).
    void Static(const std::string& relativePath, const std::string& root, bool listDirectories);
    // Answers GET relativePath with one file.
    void File(const std::string& relativePath, const std::string& filePath);

    std::string FullPath(const std::string& relativePath) const;

  private:
    std::function<std::optional<Response>(const Request&)> beforeBody_;
    Router& router_;
    std::string basePath_;
    HandlersChain handlers_;
    HandlersChain answering_;            // handlers_ without the gates: what a redirect passes
    std::vector<Describer> describers_;  // of the gates in handlers_
};

class Router {
  public:
    Router();
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    // Engine-wide middleware: every route added later and the not-found answer pass them.
    void Use(Handler middleware);
    void NoRoute(Handler handler);
    RouterGroup& Root() { return *groups_.front(); }
    RouterGroup& Group(const std::string& path, HandlersChain middleware = {}) {
        return Root().Group(path, std::move(middleware));
    }

    // Throws std::runtime_error when the method and path are registered already.
    void AddRoute(const std::string& method, const std::string& path, HandlersChain chain,
                  HandlersChain redirectChain, RouteOptions options = {});

    // The chain a request will run, kept alive by the table snapshot it came from. A path that
    // differs from a route only by its trailing slash runs that route's middleware but its gates,
    // then the redirect in place of its handler.
    struct Resolved {
        std::shared_ptr<const void> snapshot;
        const HandlersChain* chain = nullptr;
        RouteOptions options;
    };
    Resolved Resolve(Context& c) const;

    // Routes the request and runs its chain.
    void Serve(Context& c) const;

    // The answer of a request that matches no route, after the engine chain.
    const Handler& NotFoundHandler() const { return notFound_; }

    // The routes added through groups' Handle, in the order added, as their describers and
    // those of their gates tell. Routes without a describer show only their method and path.
    std::vector<Operation> Describe() const;

  private:
    friend class RouterGroup;
    struct Route {
        HandlersChain chain;
        HandlersChain redirectChain;  // the middleware but the gates, ending in the slash redirect
        std::string paramName;        // catch-all parameter, if any
        RouteOptions options;
        std::shared_ptr<const std::string> pattern;  // the path as registered
    };
    struct MethodTable {
        std::unordered_map<std::string, std::shared_ptr<const Route>> exact;
        // Catch-all routes by prefix ("/frontend/"), longest first.
        std::vector<std::pair<std::string, std::shared_ptr<const Route>>> prefixes;
    };
    struct Table {
        std::unordered_map<std::string, MethodTable> methods;
        HandlersChain noRoute;
    };
    struct Match {
        const Route* route = nullptr;
        std::string param;
    };

    static Match Lookup(const Table& table, const std::string& method, const std::string& path);
    void Publish(const std::function<void(Table&)>& change);
    void RebuildNoRoute(Table& table) const;
    static void RedirectTrailingSlash(Context& c);
    static std::shared_ptr<const Route> MakeRoute(HandlersChain chain, HandlersChain redirectChain,
                                                  std::string paramName, RouteOptions options,
                                                  const std::string& path);

    mutable std::mutex writeMu_;
    std::atomic<std::shared_ptr<const Table>> table_;
    std::deque<std::unique_ptr<RouterGroup>> groups_;
    struct Described {
        std::string method;
        std::string path;
        std::vector<Describer> describers;
    };
    std::vector<Described> described_;  // read only when printing the description
    HandlersChain engine_;
    Handler notFound_;
};

}  // namespace zv::http
