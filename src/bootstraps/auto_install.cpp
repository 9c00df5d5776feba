/*
 * Connects the database and two Redis clients named by the configuration, then loads the settings
 * and mounts the API if the installation flags report both backends connected. An incomplete
 * section is skipped without error, so the start also succeeds before anything is configured. The
 * steps run in order, and the first failure prints a red line and returns, leaving the later ones
 * undone.
 */
#include "bootstraps/auto_install.hpp"

#include <cstdio>

#include "app/services/common/installService/install_service.hpp"
#include "bootstraps/databaseBootstrap/database.hpp"
#include "bootstraps/redisBootstrap/redis_bootstrap.hpp"
#include "global/application.hpp"
#include "platform/log/escape.hpp"

namespace bootstraps {
namespace {

// The backends' failure texts are escaped: the colour is the only escape sequence written.
void RedLine(const std::string& text) {
    std::printf("\x1b[31m%s\x1b[0m\n", zv::log::Escaped(text).c_str());
    std::fflush(stdout);
}

}  // namespace

zv::Status AutoInstall() {
    auto& app = global::App();
    const auto writer = app.ConfigWriter.load();
    const auto& db = writer->Database;
    if (!db.Host.empty() && !db.Password.empty() && !db.Username.empty()) {
        auto handle = bootstraps::InitializeDB(db.Driver, db.Host, db.Port, db.Database,
                                               db.Username, db.Password, db.Charset);
        // Stored before the error check, so a failed connection clears the global handle instead
        // of leaving an earlier one in place. The Redis clients below follow the same pattern.
        app.DB.store(handle ? handle.value() : nullptr);
        if (!handle) {
            RedLine(
                "数据库连接失败,请检查config.yaml文件database.host,database.password,database."
                "username参数" +
                handle.error().what());
            return handle.error();
        }
    }
    const auto& redis = writer->Redis;
    if (!redis.Host.empty()) {
        const std::string hint =
            "Redis连接失败,请检查config.yaml文件redis.host,redis.port,redis.password参数";
        auto main = redisBootstrap::InitializeRedis(redis.Host, redis.Port, redis.Password);
        app.Redis.store(main ? main.value() : nullptr);
        if (!main) {
            RedLine(hint + main.error().what());
            return main.error();
        }
        auto limiter =
            redisBootstrap::InitializeRateLimiterRedis(redis.Host, redis.Port, redis.Password);
        app.RateLimiterRedis.store(limiter ? limiter.value() : nullptr);
        if (!limiter) {
            RedLine(hint + limiter.error().what());
            return limiter.error();
        }
    }
    // Skipped sections also arrive here, so the flags must be checked; getting this far does not
    // prove that either connection exists.
    if (app.Config.Install.DatabaseConnectSuccess && app.Config.Install.RedisConnectSuccess) {
        common::installService::Service.LoadSettingsAndMountApi();
    }
    return {};
}

}  // namespace bootstraps
