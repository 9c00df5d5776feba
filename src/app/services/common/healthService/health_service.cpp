#include "app/services/common/healthService/health_service.hpp"

#include <chrono>
#include <mutex>

#include "global/application.hpp"
#include "platform/core/request_deadline.hpp"
#include "platform/core/shared_check.hpp"
#include "platform/core/termination.hpp"
#include "platform/db/database.hpp"
#include "platform/redis/client.hpp"

namespace common::healthService {
namespace {

constexpr std::chrono::milliseconds kPingBound{1000};
constexpr std::chrono::seconds kResultKeptFor{1};

std::mutex nodeMu;
std::string pingedNode;  // guarded by nodeMu

// Each backend gets a bound of its own, in place of what is left of the request's (so that one
// frozen backend is not blamed on the other): for the wait for a pooled connection, a new
// connection's handshake and the ping itself.
template <class Check>
bool AnswersWithinBound(Check check) {
    zv::core::RequestDeadline lifted(zv::core::RequestDeadline::Lift{});
    zv::core::RequestDeadline bound(zv::core::RequestDeadline::Clock::now() + kPingBound);
    return check();
}

std::vector<std::string> BackendsFailing() {
    auto& app = global::App();
    auto db = app.DB.load();
    auto redis = app.Redis.load();
    if (!db || !redis) return {"not installed"};
    std::vector<std::string> failed;
    if (!AnswersWithinBound([&] {
            std::string node;
            if (!db->Ping(&node)) return false;
            if (db->nodes().several()) {
                std::lock_guard lock(nodeMu);
                pingedNode = std::move(node);
            }
            return true;
        })) {
        failed.emplace_back("mariadb");
    }
    if (!AnswersWithinBound([&] { return redis->Ping().ok(); })) failed.emplace_back("redis");
    return failed;
}

}  // namespace

std::string RedisMaster() {
    auto redis = global::App().Redis.load();
    // Only a master found through Sentinels can move; config.yaml names the fixed one.
    return redis && redis->options().locator ? redis->MasterAddress() : std::string();
}

std::string DatabaseNode() {
    std::lock_guard lock(nodeMu);
    return pingedNode;
}

void NotReadyBecause(const std::function<void(const std::vector<std::string>&)>& answer) {
    if (zv::core::Draining()) return answer({"draining"});
    auto& app = global::App();
    if (!app.DB.load() || !app.Redis.load()) return answer({"not installed"});
    static zv::core::SharedCheck<std::vector<std::string>> backends(kResultKeptFor, BackendsFailing,
                                                                    {"mariadb", "redis"});
    backends.Get(answer);
}

}  // namespace common::healthService
