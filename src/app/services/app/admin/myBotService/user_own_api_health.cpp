// The health of every custom API as the chat met it over the last 24 hours.
#include <chrono>

#include "app/services/app/admin/myBotService/my_bot_service.hpp"
#include "app/services/app/admin/myBotService/rows.hpp"
#include "app/services/common/database.hpp"
#include "global/application.hpp"

namespace admin::myBotService {

namespace {
constexpr const char* kFailed = "获取接口健康数据失败：";
}  // namespace

// Newest API first, like the list beside it.
zv::Result<apiHealth::HealthReport> MyBotService::GetMyBotUserOwnApisHealth() const {
    auto db = services::DB();
    if (!db) return Failed(kFailed, db.error());
    // Reads the four columns a report row needs; the token and the other columns stay out of it.
    auto apis = myBotModel::MyBotUserOwnApiTable()
                    .Find()
                    .Select({"id", "command", "desc", "status"})
                    .Order("id desc")
                    .All(*db.value());
    if (!apis) return Failed(kFailed, apis.error());
    std::vector<apiHealth::ApiRef> refs;
    refs.reserve(apis.value().size());
    // Filled by position, so this order must follow the fields of ApiRef. The newest-first order
    // of the query carries over into refs.
    for (const auto& api : apis.value())
        refs.push_back({api.Id, api.Command, api.Desc, api.Status});
    // The handle is empty when Redis is not connected, so it is tested before the dereference in
    // the Report call.
    auto redis = global::App().Redis.load();
    if (!redis) return zv::Error(std::string(kFailed) + "Redis未连接");
    // Wall-clock milliseconds since the Unix epoch, the same clock and unit that stamp a call when
    // the chat records it; a steady clock could not be compared with those stamps.
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    auto report = apiHealth::Report(refs, now, *redis);
    if (!report) return Failed(kFailed, report.error());
    return report;
}

}  // namespace admin::myBotService
