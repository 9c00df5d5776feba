// Prints the HTTP API's description (docs/openapi.json) from the routes as the server mounts
// them, with every route the server may mount (the diagnostic ones too).
#include <cstdio>
#include <string>

#include "app/common/response/envelope_shape.hpp"
#include "configuration/configuration.hpp"
#include "platform/http/openapi.hpp"
#include "platform/http/router.hpp"
#include "routes/routes.hpp"

namespace {

// The group a route is listed under: the API group's name, or the first segment after the
// ingress path (the wizard, the diagnostic routes), or "app" for the rest.
std::string TagOf(const std::string& path, const std::string& ingress) {
    const std::string rest = path.substr(ingress.size() + 1);
    const std::string first = rest.substr(0, rest.find('/'));
    if (first == "api") {
        const std::string group = rest.substr(4);
        return group.substr(0, group.find('/'));
    }
    return first == "install" || first == "diagnostic" ? first : "app";
}

}  // namespace

int main() {
    const configuration::AppSection defaults;
    const std::string& ingress = defaults.IngressPath;

    zv::http::Router router;
    routes::SetIngressRoutes(router.Group(ingress), true);
    routes::MountApiGroups(router, ingress);

    auto operations = router.Describe();
    for (auto& op : operations) {
        op.tag = TagOf(op.path, ingress);
        op.answers.push_back(response::ServerErrorAnswer());
    }

    zv::http::ApiInfo info;
    info.title = defaults.ProgramName + " HTTP API";
    info.version = defaults.Version;
    info.description =
        "Made from the routes and their records by zv_openapi_doc; do not edit by hand.\n\n"
        "API answers are HTTP 200 with a JSON envelope: `code` (200 when done, 40000 when the "
        "operation failed, 42200 when the request did not bind or pass its checks, 40100 when "
        "the token or the setup token is wanting), `data` (the result; null on failure), `msg` "
        "(the route's message, or why it failed) and `exec_time` (milliseconds). Answers outside "
        "the envelope are plain text (429, 503) or the health probes' JSON.";
    info.servers = {
        {"http://127.0.0.1:" + std::to_string(defaults.Port), "A server on its built-in port."}};
    info.tags = {
        {"app", "The application's info, the health probes and the sites that may embed the chat."},
        {"install", "The installation wizard's steps."},
        {"user", "The chat's routes, behind the per-client rate limiter."},
        {"admin", "The back office's routes; all but the login need an administrator's token."},
        {"diagnostic", "Routes for measuring the server, mounted only when enabled."},
    };
    const std::string text = zv::http::OpenApiDocument(info, operations).dump(2) + "\n";
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
