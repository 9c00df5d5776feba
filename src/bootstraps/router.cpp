/*
 * Builds the router in a fixed order: the config.yaml record, the middleware chain, the static
 * sites, the ingress routes, and last the installation. The API groups are not mounted directly
 * here; the installation steps receive a callback that mounts them once the connections exist. A
 * complete configuration file starts the automatic installation at once, otherwise the wizard
 * under /install is left to do it. While the program is not installed, a setup token is issued
 * before the router is returned.
 */
#include "bootstraps/router.hpp"

#include <algorithm>
#include <stdexcept>

#include "app/middleware/accessLog/access_log.hpp"
#include "app/middleware/cache/cache.hpp"
#include "app/middleware/cors/cors.hpp"
#include "app/middleware/execTime/exec_time.hpp"
#include "app/middleware/recovery/recovery.hpp"
#include "app/middleware/requestMetrics/request_metrics.hpp"
#include "app/middleware/securityHeaders/security_headers.hpp"
#include "app/services/common/installService/install_service.hpp"
#include "app/services/common/installService/setup_token.hpp"
#include "bootstraps/auto_install.hpp"
#include "bootstraps/config.hpp"
#include "bootstraps/databaseBootstrap/database.hpp"
#include "bootstraps/log.hpp"
#include "bootstraps/redisBootstrap/redis_bootstrap.hpp"
#include "configuration/deployment.hpp"
#include "global/application.hpp"
#include "global/router_mode.hpp"
#include "platform/http/gzip.hpp"
#include "routes/routes.hpp"

namespace bootstraps {

std::string BackOfficeRoute(const std::string& path) {
    std::string route = path;
    // std::remove only moves the kept characters to the front; erase then cuts off the leftover
    // tail. A setting of "a/b" becomes "ab" and so the route "/ab".
    route.erase(std::remove(route.begin(), route.end(), '/'), route.end());
    return "/" + route;
}

std::shared_ptr<zv::http::Router> setupRouter() {
    auto& app = global::App();
    global::Log().Info("执行路由注册");
    // Only the exact text "production", which is also the built-in value, switches to release
    // mode.
    if (app.Config.App.Env == "production") global::SetRouterRelease(true);

    // The answer is kept until the end of the function, because the automatic installation must
    // wait for the routes and steps set up below.
    const bool complete = InitializeConfigWriter();
    // An empty back-office path means "/admin", also in the record other parts read.
    app.ConfigWriter.update([](configuration::ConfigurationWriter& w) {
        if (w.Admin.Path.empty()) w.Admin.Path = "/admin";
    });
    // Read after the default has been filled in, so the back-office route is never built from an
    // empty setting.
    const std::string adminPath = app.ConfigWriter.load()->Admin.Path;

    auto router = std::make_shared<zv::http::Router>();
    app.Router = router;
    // Added under the same condition on which StartMetrics opens its listener, so requests are not
    // measured when nothing can be scraped.
    if (!configuration::Env().MetricsListen.empty()) router->Use(requestMetrics::RequestMetrics());
    router->Use(accessLog::AccessLog());
    router->Use(recovery::CustomRecovery(AppLogWriter()));
    router->Use(cors::Cors());
    router->Use(zv::http::Gzip());
    router->Use(execTime::ExecTime());
    router->NoRoute([](zv::http::Context& c) { c.String(404, "接口地址或资源文件不存在(404)"); });

    // The chat may be framed by the sites that embed it; the back office and the wizard never.
    auto& chat =
        router->Group("/", {securityHeaders::ChatPages(configuration::Env().EmbedOrigins)});
    // The listed addresses are written out with the group's own prefix, so moving the group means
    // changing them too.
    chat.Group("/frontend", {cache::CacheControlMiddleware(),
                             cache::FixedAddressCache(
                                 {"/frontend/embed.js", "/frontend/embed-preview.html",
                                  "/frontend/embed-preview.js", "/frontend/embed-preview.css"})})
        .Static("/", "./storage/web/frontend", true);
    chat.File("/", "./storage/web/frontend/index.html");
    auto& pages = router->Group("/", {securityHeaders::Pages()});
    pages.Group("/backend", {cache::CacheControlMiddleware()})
        .Static("/", "./storage/web/backend", true);
    // Only the entry page follows the configured path; the files of the back office stay under
    // /backend whatever that path is.
    pages.File(BackOfficeRoute(adminPath), "./storage/web/backend/index.html");
    pages.Static("/install", "./storage/tools/install", true);
    pages.File("/install", "./storage/tools/install/index.html");

    const std::string& ingress = app.Config.App.IngressPath;
    auto& api = router->Group(ingress);
    routes::SetIngressRoutes(api, configuration::Env().HttpDiagnosticRoutes);

    // With the built-in ingress path "/zv", the files of ./storage/app/public appear under
    // "/zv/storage/public".
    router
        ->Group(ingress + "/storage",
                {cache::CacheControlMiddleware(), securityHeaders::StoredFiles()})
        .Static("/public", "./storage/app/public", false);
    global::Log().Info("路由注册结束");

    // The API groups appear once the installation has connected MySQL and Redis.
    common::installService::UseSteps({
        .connectDatabase =
            [](const installRequest::Mysql& p) {
                return InitializeDB(p.Driver, p.Host, p.Port, p.Database, p.Username, p.Password,
                                    p.Charset);
            },
        .connectRedis = redisBootstrap::InitializeRedis,
        .connectRateLimiterRedis = redisBootstrap::InitializeRateLimiterRedis,
        .onConnected = [router, ingress] { routes::MountApiGroups(*router, ingress); },
    });

    // Runs only now that the steps are in place. A failure is logged and thrown, so the caller
    // gets no router.
    if (complete) {
        global::Log().Info("配置文件参数合法，执行自动安装");
        if (auto err = AutoInstall(); !err.ok()) {
            global::Log().Error("自动安装执行出错：" + err.error().what());
            throw std::runtime_error("自动安装执行出错：" + err.error().what());
        }
    } else {
        global::Log().Info("配置文件不存在或参数不合法，请访问http://授权域名/install手动安装");
    }
    // Asked after the automatic attempt, so an installation that has just succeeded issues no
    // token.
    if (!common::installService::Installed()) common::installService::IssueSetupToken();
    return router;
}

}  // namespace bootstraps
