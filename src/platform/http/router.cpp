/*
 * Turns route registrations into handler chains and picks the chain that answers each request.
 * Groups assemble a full path, a serving chain and a second chain for trailing-slash redirects,
 * and pass them to AddRoute, which edits a copy of the current table and swaps it in. Resolve
 * loads one snapshot and tries the path as given, then the path with its last slash toggled, then
 * falls back to the not-found chain. Chains are copied at registration, so middleware has to be
 * added before the routes and sub-groups it should cover.
 */
#include "platform/http/router.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/http/html.hpp"
#include "platform/http/static_files.hpp"

namespace zv::http {

namespace {

// Joins with a single slash at the seam: "/" and "/api" give "/api", "/api" and "x" give "/api/x".
// A trailing slash in rel is kept, so "/x" and "/x/" stay different routes.
std::string JoinPaths(const std::string& base, const std::string& rel) {
    if (rel.empty()) return base.empty() ? "/" : base;
    std::string out = base;
    if (!out.empty() && out.back() == '/') out.pop_back();
    if (rel.front() != '/') out += '/';
    out += rel;
    return out;
}

// The path that differs from path only by its trailing slash.
std::string OtherSlash(const std::string& path) {
    // Needs a non-empty path, since back() on an empty string is undefined; "/" becomes "".
    return path.back() == '/' ? path.substr(0, path.size() - 1) : path + "/";
}

}  // namespace

std::string RouterGroup::FullPath(const std::string& relativePath) const {
    return JoinPaths(basePath_, relativePath);
}

// The sub-group starts from copies of both chains, so later changes to the parent don't reach it.
// Middleware passed here also runs before redirects; a gate has to be added with UseGate instead.
RouterGroup& RouterGroup::Group(const std::string& relativePath, HandlersChain middleware) {
    HandlersChain handlers = handlers_;
    HandlersChain answering = answering_;
    for (auto& m : middleware) {
        handlers.push_back(m);
        answering.push_back(std::move(m));
    }
    std::lock_guard lk(router_.writeMu_);
    // Held by pointer, so the returned reference stays valid as more groups are added.
    router_.groups_.push_back(std::make_unique<RouterGroup>(
        router_, FullPath(relativePath), std::move(handlers), std::move(answering), describers_));
    return *router_.groups_.back();
}

void RouterGroup::Handle(const std::string& method, const std::string& relativePath,
                         Endpoint endpoint) {
    HandlersChain chain = handlers_;
    chain.push_back(std::move(endpoint.handler));
    // The group's check replaces the endpoint's own, but only on routes that stream their body to
    // a file.
    if (endpoint.options.bodyToFile && beforeBody_) endpoint.options.beforeBody = beforeBody_;
    const std::string path = FullPath(relativePath);
    // Runs before writeMu_ is taken below, because Publish locks that same non-recursive mutex. If
    // it throws on a duplicate, the route isn't added to the description either.
    router_.AddRoute(method, path, std::move(chain), answering_, endpoint.options);
    std::vector<Describer> describers;
    if (endpoint.describe) describers.push_back(std::move(endpoint.describe));
    describers.insert(describers.end(), describers_.begin(), describers_.end());
    std::lock_guard lk(router_.writeMu_);
    router_.described_.push_back({method, path, std::move(describers)});
}

void RouterGroup::Static(const std::string& relativePath, const std::string& root,
                         bool listDirectories) {
    Handler handler = StaticHandler(root, listDirectories, router_.NotFoundHandler());
    std::string pattern = JoinPaths(FullPath(relativePath), "/*filepath");
    for (const char* method : {"GET", "HEAD"}) {
        HandlersChain chain = handlers_;
        chain.push_back(handler);
        router_.AddRoute(method, pattern, std::move(chain), answering_, {.nonBlocking = true});
    }
}

void RouterGroup::File(const std::string& relativePath, const std::string& filePath) {
    HandlersChain chain = handlers_;
    chain.push_back(FileHandler(filePath, router_.NotFoundHandler()));
    router_.AddRoute("GET", FullPath(relativePath), std::move(chain), answering_,
                     {.nonBlocking = true});
}

Router::Router() {
    // Has to be the first group, as Root() returns the front of groups_.
    groups_.push_back(std::make_unique<RouterGroup>(*this, "/", HandlersChain{}, HandlersChain{}));
    notFound_ = [](Context& c) { c.String(404, "404 page not found"); };
    auto table = std::make_shared<Table>();
    RebuildNoRoute(*table);
    // A table must be in place before the first Publish or Resolve, which both dereference the
    // loaded pointer.
    table_.store(table);
}

std::vector<Operation> Router::Describe() const {
    std::vector<Described> routes;
    {
        std::lock_guard lk(writeMu_);
        // Copied so that the describers run without the lock held.
        routes = described_;
    }
    std::vector<Operation> out;
    for (const auto& r : routes) {
        Operation op;
        op.method = r.method;
        op.path = r.path;
        for (const auto& describe : r.describers) describe(op);
        out.push_back(std::move(op));
    }
    return out;
}

void Router::RebuildNoRoute(Table& table) const {
    table.noRoute = engine_;
    table.noRoute.push_back(notFound_);
}

// The lock keeps two writers from copying the same table and losing one change. If change throws,
// the old table stays in force; change must not call Publish itself, or it would deadlock. Routes
// are shared between copies, not duplicated.
void Router::Publish(const std::function<void(Table&)>& change) {
    std::lock_guard lk(writeMu_);
    auto next = std::make_shared<Table>(*table_.load());
    change(*next);
    table_.store(std::move(next));
}

void Router::Use(Handler middleware) {
    Root().Use(middleware);
    engine_.push_back(std::move(middleware));
    Publish([this](Table& t) { RebuildNoRoute(t); });
}

void Router::NoRoute(Handler handler) {
    notFound_ = std::move(handler);
    Publish([this](Table& t) { RebuildNoRoute(t); });
}

void Router::AddRoute(const std::string& method, const std::string& path, HandlersChain chain,
                      HandlersChain redirectChain, RouteOptions options) {
    if (path.empty() || path.front() != '/') {
        throw std::runtime_error("path must begin with '/' in path '" + path + "'");
    }
    Publish([&](Table& t) {
        MethodTable& m = t.methods[method];
        auto star = path.find("/*");
        if (star == std::string::npos) {
            if (m.exact.contains(path)) {
                throw std::runtime_error("handlers are already registered for path '" + path + "'");
            }
            m.exact[path] =
                MakeRoute(std::move(chain), std::move(redirectChain), "", options, path);
            return;
        }
        std::string prefix = path.substr(0, star + 1);
        for (const auto& [p, r] : m.prefixes) {
            // Same prefix means a clash even when the parameter names differ.
            if (p == prefix) {
                throw std::runtime_error("handlers are already registered for path '" + path + "'");
            }
        }
        m.prefixes.emplace_back(prefix, MakeRoute(std::move(chain), std::move(redirectChain),
                                                  path.substr(star + 2), options, path));
        // Lookup takes the first prefix that fits, so "/a/b/" has to come before "/a/".
        std::stable_sort(m.prefixes.begin(), m.prefixes.end(), [](const auto& a, const auto& b) {
            return a.first.size() > b.first.size();
        });
    });
}

// An exact route wins over a catch-all. The returned route is a raw pointer, valid only while the
// caller holds the table.
Router::Match Router::Lookup(const Table& table, const std::string& method,
                             const std::string& path) {
    auto mt = table.methods.find(method);
    if (mt == table.methods.end()) return {};
    const MethodTable& m = mt->second;
    if (auto it = m.exact.find(path); it != m.exact.end()) return {it->second.get(), {}};
    for (const auto& [prefix, route] : m.prefixes) {
        if (path.compare(0, prefix.size(), prefix) == 0) {
            // Keeps the prefix's final slash: "/frontend/js/a.js" yields "/js/a.js", and
            // "/frontend/" yields "/".
            return {route.get(), path.substr(prefix.size() - 1)};
        }
    }
    return {};
}

std::shared_ptr<const Router::Route> Router::MakeRoute(HandlersChain chain,
                                                       HandlersChain redirectChain,
                                                       std::string paramName, RouteOptions options,
                                                       const std::string& path) {
    redirectChain.emplace_back(RedirectTrailingSlash);
    return std::make_shared<const Route>(Route{std::move(chain), std::move(redirectChain),
                                               std::move(paramName), options,
                                               std::make_shared<const std::string>(path)});
}

void Router::RedirectTrailingSlash(Context& c) {
    std::string location = OtherSlash(c.Path());
    if (!c.Req().rawQuery.empty()) location += "?" + c.Req().rawQuery;
    // 307 makes the client repeat the same method and body, whereas after a 301 many clients turn
    // a POST into a GET.
    int code = c.Method() == "GET" ? 301 : 307;
    c.Header("Location", location);
    if (c.Method() == "GET" || c.Method() == "HEAD") {
        c.Data(code, "text/html; charset=utf-8",
               "<a href=\"" + HtmlEscape(location) + "\">" +
                   (code == 301 ? "Moved Permanently" : "Temporary Redirect") + "</a>.\n\n");
    } else {
        c.Status(code);
    }
}

Router::Resolved Router::Resolve(Context& c) const {
    auto table = table_.load();
    const std::string& path = c.Path();
    Match match = Lookup(*table, c.Method(), path);
    if (match.route != nullptr) {
        if (!match.route->paramName.empty()) c.SetParam(match.route->paramName, match.param);
        c.SetRoute(match.route->pattern);
        return {table, &match.route->chain, match.route->options};
    }
    // "/" is left out because without its slash it would be an empty path.
    if (c.Method() != "CONNECT" && path != "/") {
        // This also catches the bare name of a catch-all: "/frontend" fits no prefix, but
        // "/frontend/" does, so the client is sent there.
        if (const Route* target = Lookup(*table, c.Method(), OtherSlash(path)).route) {
            // Counted and logged under the route it leads to; it calls nothing remote itself.
            c.SetRoute(target->pattern);
            return {table, &target->redirectChain, {.nonBlocking = true}};
        }
    }
    return {table, &table->noRoute, {.nonBlocking = true}};
}

void Router::Serve(Context& c) const {
    // The temporary Resolved lives until Run returns, and its snapshot keeps the chain alive even
    // if a new table is published meanwhile.
    c.Run(Resolve(c).chain);
}

}  // namespace zv::http
