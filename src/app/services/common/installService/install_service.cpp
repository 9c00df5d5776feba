/*
 * Runs the installation as two steps in a fixed order, MySQL and then Redis. Each connects through
 * the functions given to UseSteps, stores the client in the global application and queues its
 * configuration section for saving. Once both Redis clients stand, LoadSettingsAndMountApi does
 * the follow-up a single time, guarded by followedUp, which is also what Installed returns. The
 * connection flags live in the global configuration and are only read here, while StepMutex keeps
 * the two steps from overlapping.
 */
#include "app/services/common/installService/install_service.hpp"

#include <atomic>
#include <mutex>
#include <thread>

#include "app/services/app/admin/jwtService/jwt_service.hpp"
#include "app/services/app/admin/settingService/setting_service.hpp"
#include "app/services/common/installService/config_file.hpp"
#include "app/services/common/installService/setup_token.hpp"
#include "app/services/common/jwtService/revocation_feed.hpp"
#include "app/services/common/meidaStorageService/media_storage_service.hpp"
#include "global/application.hpp"
#include "platform/core/fiber.hpp"
#include "platform/redis/errors.hpp"

namespace common::installService {
namespace {

// Held while a step connects: a fiber-aware mutex, so a second step on the same loop parks.
zv::core::FiberMutex& StepMutex() {
    static zv::core::FiberMutex mu;
    return mu;
}

Steps& Installation() {
    static Steps steps;
    return steps;
}

// The follow-up runs once: a deployment never goes back to unconfigured while it runs.
std::atomic<bool> followedUp{false};

}  // namespace

bool Installed() {
    return followedUp.load();
}

// Takes no lock, so it has to run before a request can reach a step.
void UseSteps(Steps steps) {
    Installation() = std::move(steps);
}

const zv::json::Fields<Progress>& JsonOf(const Progress&) {
    static const auto fields =
        zv::json::Fields<Progress>()
            .Field("database_connect_success", &Progress::DatabaseConnectSuccess)
            .Field("redis_connect_success", &Progress::RedisConnectSuccess);
    return fields;
}

// Only the rejection of a password that Redis does not need is reworded; other errors pass through
// unchanged.
std::string RedisFailureText(const std::string& error) {
    // Redis 6 and later word the rejection of an unneeded password differently; both mean it.
    return zv::redis::IsAuthWithoutPassword(error) ? "当前Redis未设置密码密码，你使用了密码"
                                                   : error;
}

response::Reply<Progress> InstallService::CheckInstallProgress() const {
    const auto& install = global::App().Config.Install;
    Progress p{install.DatabaseConnectSuccess.load(), install.RedisConnectSuccess.load()};
    if (p.DatabaseConnectSuccess && p.RedisConnectSuccess) return {p, 205, "程序已安装完成"};
    // Until both connections stand, each poll queues this write, which also creates the
    // configuration file if there is none.
    updateConfig("zv_app", {{"port", std::to_string(global::App().Config.App.Port)}});
    return {p};
}

zv::Status InstallService::SetMysql(const installRequest::Mysql& params) const {
    // Held over the check as well as the connecting, so a second request that waited sees the
    // first one's outcome and is refused.
    std::lock_guard lk(StepMutex());
    auto& app = global::App();
    if (app.Config.Install.DatabaseConnectSuccess) return zv::Error("已连接成功，请勿重复连接");
    auto db = Installation().connectDatabase(params);
    // On failure this stores null, so the global handle never keeps a client from an earlier try.
    app.DB.store(db ? db.value() : nullptr);
    if (!db) return zv::Error("数据库连接失败:" + db.error().what());
    // A returned handle is not enough: the flag, which nothing in this function sets, must be up
    // too before the values are saved.
    if (!app.Config.Install.DatabaseConnectSuccess) return zv::Error("数据库连接失败");
    updateConfig("database", {{"driver", params.Driver},
                              {"host", params.Host},
                              {"port", std::to_string(params.Port)},
                              {"database", params.Database},
                              {"username", params.Username},
                              {"password", params.Password},
                              {"charset", params.Charset}});
    return {};
}

zv::Status InstallService::SetRedis(const installRequest::Redis& params) const {
    std::lock_guard lk(StepMutex());
    auto& app = global::App();
    if (!app.Config.Install.DatabaseConnectSuccess) return zv::Error("请先初始化数据库");
    // Tests the follow-up and not the Redis flag, because the step needs two clients. If the first
    // connects and the rate limiter's fails, the step can be run again and connects both anew.
    if (followedUp.load()) return zv::Error("已连接成功，请勿重复连接");
    auto redis = Installation().connectRedis(params.Host, params.Port, params.Password);
    app.Redis.store(redis ? redis.value() : nullptr);
    if (!redis) return zv::Error("redis连接失败：" + RedisFailureText(redis.error().what()));
    auto limiter =
        Installation().connectRateLimiterRedis(params.Host, params.Port, params.Password);
    app.RateLimiterRedis.store(limiter ? limiter.value() : nullptr);
    if (!limiter) return zv::Error("rateLimiterRedis连接失败：" + limiter.error().what());
    // Reached only with both clients stored, so the follow-up can use them.
    LoadSettingsAndMountApi();
    updateConfig("redis", {{"host", params.Host},
                           {"port", std::to_string(params.Port)},
                           {"password", params.Password}});
    return {};
}

void InstallService::LoadSettingsAndMountApi() const {
    // exchange returns the old value, so of several callers only the first goes on.
    if (followedUp.exchange(true)) return;
    global::Log().Info("开始执行后续工作...");
    // The three loaders run detached and nothing waits for them, so they may still be at work when
    // onConnected is called.
    std::thread([] { admin::jwtService::Service.SetJwt(); }).detach();
    std::thread([] { common::mediaStorageService::Service.SetMediaStorage(); }).detach();
    std::thread([] { admin::settingService::Service.SetSettingOfSite(); }).detach();
    // Before any route can take a token: the upload's head check reads this copy.
    common::jwtService::FollowRevocations();
    // Calling an empty std::function throws, so a deployment that gave no callback skips it.
    if (Installation().onConnected) Installation().onConnected();
    // Comes last, once onConnected has returned.
    RetireSetupToken();
}

}  // namespace common::installService
