#include "app/services/common/installService/install_service.hpp"

#include <atomic>
#include <mutex>
#include <thread>

#include "app/services/app/admin/jwtService/jwt_service.hpp"
#include "app/services/app/admin/settingService/setting_service.hpp"
#include "app/services/common/installService/config_file.hpp"
#include "app/services/common/meidaStorageService/media_storage_service.hpp"
#include "bootstraps/databaseBootstrap/database.hpp"
#include "bootstraps/redisBootstrap/redis_bootstrap.hpp"
#include "global/application.hpp"
#include "platform/redis/errors.hpp"

namespace installService {
namespace {

std::mutex& StepMutex() {
    static std::mutex mu;
    return mu;
}

std::function<void()>& ConnectedAction() {
    static std::function<void()> action;
    return action;
}

// The follow-up runs once: a deployment never goes back to unconfigured while it runs.
std::atomic<bool> followedUp{false};

}  // namespace

void OnConnected(std::function<void()> action) {
    ConnectedAction() = std::move(action);
}

nlohmann::ordered_json Progress::ToJson() const {
    return {{"database_connect_success", DatabaseConnectSuccess},
            {"redis_connect_success", RedisConnectSuccess}};
}

std::string RedisFailureText(const std::string& error) {
    // Redis 6 and later word the rejection of an unneeded password differently; both mean it.
    return zv::redis::IsAuthWithoutPassword(error) ? "当前Redis未设置密码密码，你使用了密码"
                                                   : error;
}

std::pair<Progress, bool> InstallService::CheckInstallProgress() const {
    const auto& install = global::App().Config.Install;
    Progress p{install.DatabaseConnectSuccess.load(), install.RedisConnectSuccess.load()};
    bool done = p.DatabaseConnectSuccess && p.RedisConnectSuccess;
    if (!done) {
        updateConfig("zv_app", {{"port", std::to_string(global::App().Config.App.Port)}});
    }
    return {p, done};
}

zv::Status InstallService::SetMysql(const installRequest::Mysql& params) const {
    std::lock_guard lk(StepMutex());
    auto& app = global::App();
    if (app.Config.Install.DatabaseConnectSuccess) return zv::Error("已连接成功，请勿重复连接");
    auto db = bootstraps::InitializeDB(params.Driver, params.Host, params.Port, params.Database,
                                       params.Username, params.Password, params.Charset);
    app.DB.store(db ? db.value() : nullptr);
    if (!db) return zv::Error("数据库连接失败:" + db.error().what());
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
    if (followedUp.load()) return zv::Error("已连接成功，请勿重复连接");
    auto redis = redisBootstrap::InitializeRedis(params.Host, params.Port, params.Password);
    app.Redis.store(redis ? redis.value() : nullptr);
    if (!redis) return zv::Error("redis连接失败：" + RedisFailureText(redis.error().what()));
    auto limiter =
        redisBootstrap::InitializeRateLimiterRedis(params.Host, params.Port, params.Password);
    app.RateLimiterRedis.store(limiter ? limiter.value() : nullptr);
    if (!limiter) return zv::Error("rateLimiterRedis连接失败：" + limiter.error().what());
    ZelvarStart();
    updateConfig("redis", {{"host", params.Host},
                           {"port", std::to_string(params.Port)},
                           {"password", params.Password}});
    return {};
}

void InstallService::ZelvarStart() const {
    if (followedUp.exchange(true)) return;
    global::Log().Info("开始执行后续工作...");
    std::thread([] { jwtService::Service.SetJwt(); }).detach();
    std::thread([] { mediaStorageService::Service.SetMediaStorage(); }).detach();
    std::thread([] { settingService::Service.SetSettingOfSite(); }).detach();
    if (ConnectedAction()) ConnectedAction()();
}

}  // namespace installService
