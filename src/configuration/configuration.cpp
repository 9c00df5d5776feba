/*
 * Fills the application, log and disk settings with their built-in values; the default disk and
 * the installation flags are left alone.
 */
#include "configuration/configuration.hpp"

#include <ctime>

namespace configuration {

std::string RedisKeyPrefix(const std::string& programName, int64_t port) {
    return programName + "_" + std::to_string(port);
}

void InitializeConfig(Configuration& config) {
    config.App = AppSection{};
    // Must follow the reset above, which empties it; the built-in values give "vo-ded-ide_61202".
    config.App.RedisKeyPrefix = RedisKeyPrefix(config.App.ProgramName, config.App.Port);
    config.App.StartTimestamp = static_cast<int64_t>(std::time(nullptr));
    config.Log = LogSection{};
    config.Storage.Disks.Local = {"./storage/app", "http://localhost:8080/storage"};
    config.Storage.Disks.AliOss = {"your-access-key-id", "your-access-key-secret", "your-bucket",
                                   "oss-cn-hangzhou.aliyuncs.com", true, false};
    // Values go by position, and here the secret key comes fourth, not second.
    config.Storage.Disks.QiNiu = {"your-access-key", "your-bucket", "your-domain.example.com",
                                  "your-secret-key", false, false};
}

}  // namespace configuration
