/*
 * Builds the report on users' questions from two sources: the names of commands and APIs come from
 * the database, the figures from Redis. Any step that fails ends the request with its cause behind
 * a common prefix, so a partial report is never returned.
 */
#include "app/services/app/admin/insightsService/insights_service.hpp"

#include <chrono>

#include "app/models/myBotModel/my_bot_command.hpp"
#include "app/models/myBotModel/my_bot_user_own_api.hpp"
#include "app/services/common/database.hpp"
#include "configuration/deployment.hpp"
#include "global/application.hpp"

namespace admin::insightsService {
namespace {

constexpr const char* kFailed = "获取用户提问数据失败：";

zv::Error Failed(const zv::Error& e) {
    return zv::Error(std::string(kFailed) + e.what());
}

// Fits any table whose rows have Id and Command. Only these two columns are selected, so the other
// fields of a row must not be relied on here.
template <class Table>
zv::Result<std::vector<insights::Named>> Names(const Table& table, zv::db::Database& db) {
    auto rows = table.Find().Select({"id", "command"}).All(db);
    if (!rows) return rows.error();
    std::vector<insights::Named> names;
    names.reserve(rows.value().size());
    for (const auto& row : rows.value()) names.push_back({row.Id, row.Command});
    return names;
}

}  // namespace

zv::Result<insights::InsightsReport> InsightsService::GetInsights() const {
    auto db = services::DB();
    if (!db) return Failed(db.error());
    auto commands = Names(myBotModel::MyBotCommandTable(), *db.value());
    if (!commands) return Failed(commands.error());
    auto apis = Names(myBotModel::MyBotUserOwnApiTable(), *db.value());
    if (!apis) return Failed(apis.error());
    auto redis = global::App().Redis.load();
    if (!redis) return zv::Error(std::string(kFailed) + "Redis未连接");
    // Milliseconds since the Unix epoch, taken once so that the whole report is given the same
    // moment.
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    auto report = insights::Report(commands.value(), apis.value(), now, *redis);
    if (!report) return Failed(report.error());
    // Tells the reader whether the setting is on; it is filled in after the figures and does not
    // filter them.
    report.value().Enabled = configuration::Env().Insights;
    return report;
}

}  // namespace admin::insightsService
