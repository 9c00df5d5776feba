/*
 * Answers liveness and readiness probes with bare JSON and describes those answers for the route
 * documentation. Liveness replies at once with a constant; readiness suspends the request, asks
 * healthService what failed and builds the reply when the callback resumes the context. The
 * Describe functions repeat by hand the bodies that the handlers build, so both must change
 * together.
 */
#include "app/controllers/common/healthController/health_controller.hpp"

#include <nlohmann/json.hpp>

#include "app/services/common/healthService/health_service.hpp"

namespace common::healthController {
namespace {

// no-store keeps a cache on the way from answering a later probe with an old result.
void NoStore(zv::http::Context& c, int status, const nlohmann::json& body) {
    c.Header("Cache-Control", "no-store");
    c.Data(status, "application/json; charset=utf-8", body.dump());
}

using zv::json::Shape;

// {"status": <one of texts>} and the other properties given, outside the envelope.
Shape Status(std::vector<std::string> texts, std::vector<zv::json::Property> more = {}) {
    Shape status = Shape::Of(Shape::Kind::String);
    status.texts = std::move(texts);
    Shape s = Shape::Of(Shape::Kind::Object);
    s.properties.push_back({"status", std::move(status)});
    s.properties.insert(s.properties.end(), more.begin(), more.end());
    return s;
}

void DescribeLiveness(zv::http::Operation& op) {
    op.summary = "Liveness";
    op.description = "Answers while the process serves, whatever its backends do.";
    op.answers.push_back({"200", "application/json", Status({"ok"}), "Serving."});
}

void DescribeReadiness(zv::http::Operation& op) {
    op.summary = "Readiness";
    op.description =
        "Pings the database and Redis once installed; probes that arrive during a "
        "ping share its result. With several database nodes, database names the node that "
        "answered; with Redis found through Sentinels, redis names the master in use.";
    // The final false goes with a property that may be absent: the handler adds database only when
    // DatabaseNode() is not empty, and redis only when RedisMaster() is not.
    const zv::json::Property database{
        "database",
        Shape::Of(Shape::Kind::String,
                  "With several database nodes only: the host:port that answered the ping."),
        false};
    const zv::json::Property redis{
        "redis", Shape::Of(Shape::Kind::String, "host:port of the Redis master in use."), false};
    op.answers.push_back(
        {"200", "application/json", Status({"ready"}, {database, redis}), "Ready to serve."});
    // A failure replaces the handler's whole body, so database cannot appear here; redis is added
    // afterwards and still can.
    op.answers.push_back(
        {"503", "application/json",
         Status({"not ready"}, {{"failed", Shape::ArrayOf(Shape::Of(Shape::Kind::String,
                                                                    "A backend that failed."))},
                                redis}),
         "Not ready; failed names what did not answer."});
}

}  // namespace

zv::http::Endpoint Healthz() {
    // The handler asks no backend and waits for nothing, which the nonBlocking mark relies on.
    return {[](zv::http::Context& c) {
                NoStore(c, 200, {{"status", "ok"}});
            },
            {.nonBlocking = true},
            DescribeLiveness};
}

zv::http::Endpoint Readyz() {
    return {[](zv::http::Context& c) {
                // Probes that come while the backends are pinged wait for that ping's result
                // without holding a worker.
                c.Suspend();
                // Called after Suspend, so the callback finds a suspended request to resume,
                // however soon the result comes.
                healthService::NotReadyBecause(
                    [ctx = c.shared_from_this()](const std::vector<std::string>& failed) {
                        // ctx keeps the context alive until the result is there. The list is
                        // copied, because the reference the callback received need not last until
                        // the resumed code runs.
                        ctx->Resume([failed](zv::http::Context& c) {
                            nlohmann::json body = {{"status", "ready"}};
                            // One entry "x" gives 503 with {"status":"not ready","failed":["x"]};
                            // an empty list keeps the "ready" body and gives 200.
                            if (!failed.empty())
                                body = {{"status", "not ready"}, {"failed", failed}};
                            else if (auto node = healthService::DatabaseNode(); !node.empty())
                                body["database"] = node;
                            if (auto master = healthService::RedisMaster(); !master.empty())
                                body["redis"] = master;
                            NoStore(c, failed.empty() ? 200 : 503, body);
                        });
                    });
            },
            {},
            DescribeReadiness};
}

}  // namespace common::healthController
