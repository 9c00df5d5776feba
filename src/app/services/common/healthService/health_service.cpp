#include "app/services/common/healthService/health_service.hpp"

#include <chrono>

#include "global/application.hpp"
#include "platform/core/termination.hpp"
#include "platform/db/database.hpp"
#include "platform/db/statement_watch.hpp"
#include "platform/redis/client.hpp"

namespace common::healthService {
namespace {

constexpr std::chrono::milliseconds kPingBound{1000};

bool DatabaseAnswers(zv::db::Database& db) {
    zv::db::StatementDeadline deadline(kPingBound);
    auto lease = db.Acquire(true);
    return lease && lease.value()->Ping();
}

}  // namespace

std::vector<std::string> NotReadyBecause() {
    if (zv::core::Draining()) return {"draining"};
    auto& app = global::App();
    auto db = app.DB.load();
    auto redis = app.Redis.load();
    if (!db || !redis) return {"not installed"};
    std::vector<std::string> failed;
    if (!DatabaseAnswers(*db)) failed.emplace_back("mariadb");
    if (!redis->Ping().ok()) failed.emplace_back("redis");
    return failed;
}

}  // namespace common::healthService
