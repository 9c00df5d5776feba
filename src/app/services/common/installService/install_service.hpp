#pragma once
// Installation: the MySQL step, the Redis step, the progress poll, and the follow-up that
// loads settings from the database and reports the deployment connected.
#include <functional>
#include <memory>
#include <string>

#include "app/common/request/installRequest/install_request.hpp"
#include "app/common/response/outcome.hpp"
#include "platform/core/result.hpp"
#include "platform/db/database.hpp"
#include "platform/json/fields.hpp"
#include "platform/redis/client.hpp"

namespace common::installService {

struct Progress {
    bool DatabaseConnectSuccess = false;
    bool RedisConnectSuccess = false;
};
const zv::json::Fields<Progress>& JsonOf(const Progress&);

class InstallService {
  public:
    // The progress record; once both connections stand, with the code 205 and its own message.
    response::Reply<Progress> CheckInstallProgress() const;
    zv::Status SetMysql(const installRequest::Mysql& params) const;
    zv::Status SetRedis(const installRequest::Redis& params) const;
    // Starts the three loaders in the background, then reports the deployment connected.
    void LoadSettingsAndMountApi() const;
};

inline const InstallService Service;

// Whether the installation has completed (the API groups are mounted or being mounted).
bool Installed();

// The steps an installation runs that belong to the start-up stages: connecting (and migrating
// and seeding) MySQL, connecting the two Redis clients, and what runs once both stand (the
// routing layer mounts the API groups). Given once at start, before any installation can run.
struct Steps {
    std::function<zv::Result<std::shared_ptr<zv::db::Database>>(const installRequest::Mysql&)>
        connectDatabase;
    using RedisStep = std::function<zv::Result<std::shared_ptr<zv::redis::Client>>(
        const std::string& host, int64_t port, const std::string& password)>;
    RedisStep connectRedis;
    RedisStep connectRateLimiterRedis;
    std::function<void()> onConnected;
};
void UseSteps(Steps steps);

// The text of a Redis connection failure as the wizard shows it.
std::string RedisFailureText(const std::string& error);

}  // namespace common::installService
