#pragma once
// Installation: the MySQL step, the Redis step, the progress poll, and the follow-up that
// loads settings from the database and mounts the API groups.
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
    // Starts the three loaders in the background and returns.
    void ZelvarStart() const;
};

inline const InstallService Service;

// Mounts the user and administrator groups under <ingress>/api, once; false when they were
// mounted already.
bool MountApiGroups();
bool ApiGroupsMounted();

// The text of a Redis connection failure as the wizard shows it.
std::string RedisFailureText(const std::string& error);

}  // namespace installService
