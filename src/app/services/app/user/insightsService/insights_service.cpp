/*
 * Takes the chat's report of how one message ended, checks it and adds it to figures kept in
 * Redis. The deployment setting is read first and decides whether anything happens at all. A
 * request then becomes a message, gets the server's time and goes to the recorder; the two JSON
 * descriptions name the answers' fields.
 */
#include "app/services/app/user/insightsService/insights_service.hpp"

#include <chrono>

#include "app/services/common/insights/recorder.hpp"
#include "app/services/common/insights/text.hpp"
#include "configuration/deployment.hpp"
#include "global/application.hpp"

namespace user::insightsService {
namespace {

// The outcome a request names, with what it must carry; the message of a refusal otherwise.
zv::Result<insights::Message> MessageOf(const insightsRequest::RecordMessage& req) {
    insights::Message message;
    if (req.Outcome == "command" || req.Outcome == "api") {
        // A matched command or API is identified by its id, so zero and negative ids are refused.
        // Any text sent along is left out of the message.
        if (req.Id <= 0) return zv::Error("指令或接口的ID不能为空");
        message.outcome =
            req.Outcome == "command" ? insights::Outcome::Command : insights::Outcome::Api;
        message.id = req.Id;
        return message;
    }
    if (req.Outcome != "nothing") return zv::Error("结果只能是 command、api 或 nothing");
    // The emptiness test runs on what KeptText leaves, not on the raw text, so a message reduced
    // to nothing is refused too. The outcome field keeps its default here.
    message.text = insights::KeptText(req.Text);
    if (message.text.empty()) return zv::Error("消息内容不能为空");
    return message;
}

}  // namespace

InsightsState InsightsService::GetInsightsState() const {
    return {.Enabled = configuration::Env().Insights};
}

zv::Result<RecordAnswer> InsightsService::RecordMessage(
    const insightsRequest::RecordMessage& req) const {
    // Comes before validation: with the setting off, even a malformed request gets a normal answer
    // with Recorded false, and Redis is not needed.
    if (!configuration::Env().Insights) return RecordAnswer{};
    auto message = MessageOf(req);
    if (!message) return message.error();
    message.value().atMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    auto redis = global::App().Redis.load();
    if (!redis) return zv::Error("记录失败：Redis未连接");
    auto recorded = insights::Record(message.value(), *redis);
    if (!recorded) return zv::Error("记录失败：" + std::string(recorded.error().what()));
    return RecordAnswer{.Recorded = true};
}

const zv::json::Fields<InsightsState>& JsonOf(const InsightsState&) {
    using T = InsightsState;
    // Built on the first call and shared by later ones; initialization of a function's static is
    // thread-safe in C++.
    static const auto fields = zv::json::Fields<T>().Field(
        "enabled", &T::Enabled, "whether the chat reports each message's outcome");
    return fields;
}

const zv::json::Fields<RecordAnswer>& JsonOf(const RecordAnswer&) {
    using T = RecordAnswer;
    static const auto fields = zv::json::Fields<T>().Field(
        "recorded", &T::Recorded, "false when the deployment keeps no insights");
    return fields;
}

}  // namespace user::insightsService
