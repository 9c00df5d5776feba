#include "app/controllers/common/healthController/health_controller.hpp"

#include <nlohmann/json.hpp>

#include "app/services/common/healthService/health_service.hpp"

namespace common::healthController {
namespace {

void NoStore(zv::http::Context& c, int status, const nlohmann::json& body) {
    c.Header("Cache-Control", "no-store");
    c.Data(status, "application/json; charset=utf-8", body.dump());
}

}  // namespace

zv::http::Endpoint Healthz() {
    return {[](zv::http::Context& c) {
                NoStore(c, 200, {{"status", "ok"}});
            },
            {.nonBlocking = true}};
}

zv::http::Endpoint Readyz() {
    return {[](zv::http::Context& c) {
                // Probes that come while the backends are pinged wait for that ping's result
                // without holding a worker.
                c.Suspend();
                healthService::NotReadyBecause(
                    [ctx = c.shared_from_this()](const std::vector<std::string>& failed) {
                        ctx->Resume([failed](zv::http::Context& c) {
                            if (failed.empty()) return NoStore(c, 200, {{"status", "ready"}});
                            NoStore(c, 503, {{"status", "not ready"}, {"failed", failed}});
                        });
                    });
            },
            {}};
}

}  // namespace common::healthController
