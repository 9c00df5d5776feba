#include "bootstraps/redisBootstrap/redis_bootstrap.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "configuration/deployment.hpp"
#include "global/application.hpp"
#include "platform/metrics/metrics.hpp"
#include "platform/net/host_port.hpp"
#include "platform/redis/master_locator.hpp"
#include "platform/redis/sentinel.hpp"

namespace redisBootstrap {
namespace {

using ClientResult = zv::Result<std::shared_ptr<zv::redis::Client>>;
using LocatorResult = zv::Result<std::shared_ptr<zv::redis::MasterLocator>>;

zv::metrics::Counter& masterChanges =
    zv::metrics::Default()
        .Counters("zv_redis_master_changes_total",
                  "Times the Sentinels named another Redis master than the one in use.")
        .With({});

LocatorResult MakeLocator() {
    const auto& env = configuration::Env();
    if (env.RedisSentinels.empty() && env.RedisSentinelMaster.empty())
        return std::shared_ptr<zv::redis::MasterLocator>();
    if (env.RedisSentinels.empty() || env.RedisSentinelMaster.empty())
        return zv::Error("ZV_REDIS_SENTINELS and ZV_REDIS_SENTINEL_MASTER go together");
    auto sentinels = zv::net::ParseHostPortList(env.RedisSentinels);
    if (!sentinels) return zv::Error("ZV_REDIS_SENTINELS: " + sentinels.error().what());
    if (sentinels.value().empty()) return zv::Error("ZV_REDIS_SENTINELS: no host:port given");
    zv::redis::MasterLocator::Settings settings;
    settings.sentinels = std::move(sentinels).value();
    settings.master = env.RedisSentinelMaster;
    settings.poll = std::chrono::milliseconds(env.RedisSentinelPollMilliseconds);
    settings.bound =
        std::min(settings.bound, std::chrono::milliseconds(env.BackendDeadlineMilliseconds));
    return std::make_shared<zv::redis::MasterLocator>(
        std::move(settings), [](const std::string& from, const std::string& to) {
            if (!from.empty()) masterChanges.Add();
            global::Log().Info("Redis主节点：" + (from.empty() ? "" : from + " → ") + to);
        });
}

// One for both clients and the subscriber, made with the first of them: they follow the same
// master, and a failure any of them sees moves them all.
LocatorResult SharedLocator() {
    static const LocatorResult locator = MakeLocator();
    return locator;
}

ClientResult Connect(const std::string& host, int64_t port, const std::string& password,
                     std::string_view failure) {
    auto locator = SharedLocator();
    if (!locator) {
        global::Log().Error(failure, {zv::log::Err(locator.error().what())});
        return locator.error();
    }
    zv::redis::Options options;
    options.locator = locator.value();
    options.host = host;
    options.port = port;
    options.password = password;
    options.poolTimeout = std::chrono::milliseconds(configuration::Env().PoolWaitMilliseconds);
    // A frozen server costs a command at most the backends' deadline; the connection is then
    // dropped, not reused (and a timed-out command is not repeated).
    const std::chrono::milliseconds deadline(configuration::Env().BackendDeadlineMilliseconds);
    options.commandTimeout = deadline;
    options.connectTimeout = std::min(options.connectTimeout, deadline);
    auto client = std::make_shared<zv::redis::Client>(std::move(options));
    if (zv::Status s = client->Ping(); !s.ok()) {
        global::Log().Error(failure, {zv::log::Err(s.error().what())});
        return s.error();
    }
    return client;
}

// Blacklist entries outlive a restart: a token logged out stays refused until its own expiry,
// which the entry carries. So do the APIs' health figures and what users asked, which other
// instances share and which expire on their own.
bool KeptAtStart(const std::string& key) {
    return key.find("_jwt_black_list:") != std::string::npos ||
           key.find("_api_health:") != std::string::npos ||
           key.find("_insights:") != std::string::npos;
}

// Removes the keys of every instance of this program (any port) sharing the database.
void ClearProgramKeys(zv::redis::Client& client) {
    const std::string pattern = global::App().Config.App.ProgramName + "*";
    auto keys = client.Scan(pattern, 10);
    if (!keys) {
        std::string text = "执行清空Redis缓存报错啦：" + keys.error().what();
        global::Log().Error(text);
        throw std::runtime_error(text);
    }
    std::erase_if(keys.value(), KeptAtStart);
    (void)client.Del(keys.value());
}

}  // namespace

ClientResult InitializeRedis(const std::string& host, int64_t port, const std::string& password) {
    ClientResult client = Connect(host, port, password, "Redis connect ping failed, err:");
    if (!client) return client;
    global::Log().Info("Redis数据库连接成功!");
    ClearProgramKeys(*client.value());
    global::Log().Info("清除本程序的Redis缓存完成");
    global::App().Config.Install.RedisConnectSuccess.store(true);
    return client;
}

ClientResult InitializeRateLimiterRedis(const std::string& host, int64_t port,
                                        const std::string& password) {
    ClientResult client =
        Connect(host, port, password, "RateLimiterRedis connect ping failed, err:");
    if (!client) return client;
    global::Log().Info("RateLimiterRedis数据库连接成功!");
    return client;
}

}  // namespace redisBootstrap
