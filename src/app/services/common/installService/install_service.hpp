#pragma once
// Installation: the MySQL step, the Redis step, the progress poll, and the follow-up that
// loads settings from the database and reports the deployment connected.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/common/request/installRequest/install_request.hpp"
#include "platform/core/result.hpp"

namespace installService {

struct Progress {
    bool DatabaseConnectSuccess = false;
    bool RedisConnectSuccess = false;
    nlohmann::ordered_json ToJson() const;
};

class InstallService {
  public:
    // The progress record and whether both connections stand.
    std::pair<Progress, bool> CheckInstallProgress() const;
    zv::Status SetMysql(const installRequest::Mysql& params) const;
    zv::Status SetRedis(const installRequest::Redis& params) const;
    // Starts the three loaders in the background, then reports the deployment connected.
    void ZelvarStart() const;
};

inline const InstallService Service;

// What runs once when the installation has connected MySQL and Redis (the routing layer mounts
// the API groups). Set at start, before any installation can run.
void OnConnected(std::function<void()> action);

// The text of a Redis connection failure as the wizard shows it.
std::string RedisFailureText(const std::string& error);

}  // namespace installService
