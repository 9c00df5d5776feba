/*
 * Registers the collectors with the default metrics registry and then opens the listener that
 * serves them. Each collector defined here is a callback that reads the live application state
 * when it runs, so a database or Redis client published after the start shows up without
 * registering again. A backend that is still missing gives an empty sample list, not a zero.
 * StartMetrics is the only entry point and does nothing when no listen address is set.
 */
#include "bootstraps/metrics.hpp"

#include <chrono>

#include "configuration/deployment.hpp"
#include "global/application.hpp"
#include "platform/db/database.hpp"
#include "platform/metrics/process.hpp"
#include "platform/redis/client.hpp"

namespace bootstraps {
namespace {

using zv::metrics::Sample;

void CollectRefusals(zv::metrics::Registry& r,
                     std::shared_ptr<const zv::http::FrameRefusals> refusals) {
    // The callback holds its own reference to the counters, so they live at least as long as the
    // registered callback does.
    r.Collect("zv_http_refused_total", "Answers the server gave itself instead of a route's.",
              "counter", {"reason"}, [refusals] {
                  auto n = [](const std::atomic<uint64_t>& a) {
                      // Relaxed order is enough because each counter is read by itself; the seven
                      // samples are not one consistent snapshot.
                      return static_cast<double>(a.load(std::memory_order_relaxed));
                  };
                  return std::vector<Sample>{
                      {{"connection_cap"}, n(refusals->connectionCap)},
                      {{"queue_full"}, n(refusals->queueFull)},
                      {{"outgoing_cap"}, n(refusals->outgoingCap)},
                      {{"408"}, n(refusals->timeout408)},
                      {{"413"}, n(refusals->tooLarge413)},
                      {{"431"}, n(refusals->headersTooLarge431)},
                      {{"body_space"}, n(refusals->bodySpace)},
                  };
              });
}

// Both pools; one before the installation has none to show.
std::vector<std::pair<std::string, zv::core::PoolStats>> Pools() {
    std::vector<std::pair<std::string, zv::core::PoolStats>> pools;
    // The handle is loaded once and then tested and used, so a client published in between cannot
    // change what this call sees.
    if (auto db = global::App().DB.load()) pools.emplace_back("mariadb", db->PoolUsage());
    if (auto redis = global::App().Redis.load()) pools.emplace_back("redis", redis->PoolUsage());
    return pools;
}

// The value argument turns one pool's statistics into a number, and is copied into the callback.
// Every family calls Pools() afresh, so the in-use and idle figures of one scrape may come from
// slightly different moments.
template <class F>
void CollectPools(zv::metrics::Registry& r, std::string name, std::string help, std::string type,
                  F value) {
    r.Collect(std::move(name), std::move(help), std::move(type), {"pool"}, [value] {
        std::vector<Sample> samples;
        for (const auto& [pool, stats] : Pools())
            samples.push_back({{pool}, static_cast<double>(value(stats))});
        return samples;
    });
}

// The master in use, as its address: a failover shows as one series ending and another starting.
void CollectRedisMaster(zv::metrics::Registry& r) {
    r.Collect("zv_redis_master", "The Redis master in use (1), by its host:port.", "gauge",
              {"address"}, [] {
                  std::vector<Sample> samples;
                  auto redis = global::App().Redis.load();
                  if (!redis) return samples;
                  // With no known address the family stays empty instead of showing a series with
                  // a blank label.
                  if (auto address = redis->MasterAddress(); !address.empty())
                      samples.push_back({{address}, 1.0});
                  return samples;
              });
}

// The database node new connections go to, and how often that changed.
void CollectDatabaseNode(zv::metrics::Registry& r) {
    // The value is a constant 1; the information is in the node label, so a switch of node shows
    // as a different series.
    r.Collect("zv_db_node_info", "The database node (host:port) new connections go to.", "gauge",
              {"node"}, [] {
                  std::vector<Sample> samples;
                  if (auto db = global::App().DB.load())
                      samples.push_back({{db->nodes().Current()}, 1});
                  return samples;
              });
    r.Collect("zv_db_node_switches_total",
              "New database connections that went to another node than the one before.", "counter",
              {}, [] {
                  std::vector<Sample> samples;
                  // Before the database is connected there is no sample at all, which keeps "not
                  // installed yet" apart from "no switches so far".
                  if (auto db = global::App().DB.load())
                      samples.push_back({{}, static_cast<double>(db->nodes().switches())});
                  return samples;
              });
}

void CollectPools(zv::metrics::Registry& r) {
    using S = zv::core::PoolStats;
    // Idle connections are counted among the open ones, so the lent ones are the difference: 10
    // open with 4 idle gives 6 in use.
    CollectPools(r, "zv_pool_connections_in_use", "Pooled connections lent out.", "gauge",
                 [](const S& s) { return s.open - s.idle; });
    CollectPools(r, "zv_pool_connections_idle", "Pooled connections waiting to be lent.", "gauge",
                 [](const S& s) { return s.idle; });
    CollectPools(r, "zv_pool_waits_total", "Leases that waited for a connection.", "counter",
                 [](const S& s) { return s.waits; });
    CollectPools(r, "zv_pool_wait_timeouts_total", "Waits that ended without a connection.",
                 "counter", [](const S& s) { return s.waitTimeouts; });
    CollectPools(r, "zv_pool_errors_total", "Connections that could not be opened.", "counter",
                 [](const S& s) { return s.errors; });
}

}  // namespace

zv::Result<std::unique_ptr<zv::metrics::Listener>> StartMetrics(
    std::shared_ptr<const zv::http::FrameRefusals> refusals) {
    const auto& env = configuration::Env();
    const std::string& where = env.MetricsListen;
    // Leaves before anything is registered. The result is a success holding a null pointer, so a
    // caller has to test the pointer as well as the result.
    if (where.empty()) return std::unique_ptr<zv::metrics::Listener>();
    auto& registry = zv::metrics::Default();
    // All families are registered before the listener opens, so the first scrape already finds
    // them.
    CollectRefusals(registry, std::move(refusals));
    CollectPools(registry);
    CollectRedisMaster(registry);
    CollectDatabaseNode(registry);
    zv::metrics::CollectProcess(registry);
    zv::metrics::ListenerOptions options;
    // The limits come from the HTTP server's settings, in whole seconds; the listener has none of
    // its own.
    options.headerTimeout = std::chrono::seconds(env.HttpHeaderTimeoutSeconds);
    options.writeTimeout = std::chrono::seconds(env.HttpWriteTimeoutSeconds);
    auto listener = zv::metrics::Listener::Start(where, registry, options);
    // The setting's name is put in front so that the message says which value to correct.
    if (!listener) return zv::Error("ZV_METRICS_LISTEN: " + listener.error().what());
    global::Log().Info("指标监听地址：" + where);
    return std::move(listener).value();
}

}  // namespace bootstraps
