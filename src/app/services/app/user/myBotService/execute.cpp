// Execution of a custom API for the chat, and the back office's preview and live test of one.
#include <chrono>

#include "app/services/app/user/myBotService/custom_api.hpp"
#include "app/services/app/user/myBotService/my_bot_service.hpp"
#include "app/services/common/apiHealth/recorder.hpp"
#include "app/services/common/database.hpp"
#include "configuration/deployment.hpp"
#include "platform/core/cpu_pool.hpp"
#include "platform/log/diagnostics.hpp"
#include "utils/myRequest/my_request.hpp"

namespace user::myBotService {
namespace {

using myBotModel::MyBotUserOwnApi;
using zv::log::Diagnostic;

constexpr const char* kNoId = "请传入api的id";
constexpr const char* kNotFound = "找不到自定义api";
// 65536 bytes. Limits the raw answer shown by the live test; the reply is still filled from the
// full body.
constexpr size_t kTestAnswerBytes = 64 << 10;

// The API with its enabled buttons and enabled slots in slot order: three statements. The chat
// sees only enabled free APIs; the back office any.
zv::Result<MyBotUserOwnApi> LoadApi(int64_t id, bool forChat) {
    auto db = services::DB();
    // A missing connection and a missing row give the same text, which the live test compares
    // against.
    if (!db) return zv::Error(kNotFound);
    auto query = myBotModel::MyBotUserOwnApiTable().Find();
    if (forChat) {
        query.Where("id = ? AND status = ? AND require_price = ?", {id, 1, false});
    } else {
        query.Where("id = ?", {id});
    }
    auto api = query.Preload("buttons", {"status = ?", {1}, "weight  DESC"})
                   .Preload("form_items", {"status = ?", {1}, "param_index  ASC"})
                   .First(*db.value());
    if (!api) return zv::Error(kNotFound);
    return std::move(api.value());
}

void PrintApi(const MyBotUserOwnApi& api) {
    if (!zv::log::DiagnosticsEnabled()) return;
    // Works on a copy because the caller still needs the token for the request. The early return
    // above spares that copy when diagnostics are off.
    MyBotUserOwnApi shown = api;
    shown.Token.clear();  // never printed
    Diagnostic("数据库获取到的此接口详情为：", myBotModel::MyBotUserOwnApiTable().JsonText(shown));
    Diagnostic("本地接口替换之后为:", api.Url);
    Diagnostic("当前接口匹配规则为：", api.MatchingRule);
}

// Loads the API and builds the address it is called at.
zv::Result<std::pair<MyBotUserOwnApi, std::string>> Prepare(
    const myBotRequest::MyBotUserOwnApiResponse& req, bool forChat) {
    if (req.Id == 0) return zv::Error(kNoId);
    auto api = LoadApi(req.Id, forChat);
    if (!api) return api.error();
    PrintApi(api.value());
    auto url = BuildRequestUrl(api.value(), req);
    if (!url) return url.error();
    Diagnostic("最终拼接好的url为：", url.value());
    // The address is complete by now, so the API can be moved out; both callers need it again for
    // the request's credentials and the templates.
    return std::pair{std::move(api.value()), std::move(url.value())};
}

zv::Error CallFailed(const zv::Error& e) {
    return zv::Error("请求api接口失败：" + e.what());
}

// A large answer is parsed and filled on a CPU thread, where it holds no I/O loop (and no
// client it serves); a small one costs less than the move.
template <class Fill>
auto OffTheLoopIfLarge(const std::string& body, Fill fill) {
    const auto inlineBytes = static_cast<size_t>(configuration::Env().CpuInlineAnswerBytes);
    // A body of exactly the limit is still handled inline. The fill lambdas capture the caller's
    // locals by reference, so those must stay alive until the result is back.
    return body.size() > inlineBytes ? zv::core::RunOnCpuPool(fill) : fill();
}

int64_t UnixMs() {
    // Wall-clock time, for stamps that are compared across calls. Durations use MsSince instead.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t MsSince(std::chrono::steady_clock::time_point start) {
    // The steady clock never runs backwards, so an adjustment of the system time cannot distort a
    // measured duration.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// At most max bytes, never ending inside a UTF-8 sequence.
std::string CutText(const std::string& text, size_t max) {
    if (text.size() <= max) return text;
    // The byte at end is the first one dropped. While it is a continuation byte (10xxxxxx) the cut
    // would split a character, so it moves back: a two-byte character with max 1 gives an empty
    // text.
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void Record(apiHealth::Call call, apiHealth::FailureKind kind, const std::string& text) {
    call.failure = kind;
    // Cut to the recorder's limit before storing, since a reason can be long.
    call.text = CutText(text, apiHealth::kFailureTextBytes);
    apiHealth::Record(std::move(call));
}

}  // namespace

zv::Result<UserOwnApiResponse> MyBotService::GetMyBotUserOwnApiResponse(
    const myBotRequest::MyBotUserOwnApiResponse& req) const {
    auto prepared = Prepare(req, true);
    // Returns before a call record exists, so an unknown id or a configuration fault does not
    // count against the API's health.
    if (!prepared) return prepared.error();
    const auto& [api, url] = prepared.value();
    apiHealth::Call call;
    call.apiId = api.Id;
    call.atMs = UnixMs();
    const auto start = std::chrono::steady_clock::now();
    auto answer =
        myRequest::ZvGetJson(url, api.AuthorizationName, api.Token, myRequest::DefaultLimits());
    // Taken before the answer is parsed, so the figure covers the remote request and not the time
    // spent filling templates.
    call.durationMs = MsSince(start);
    if (!answer) {
        auto failed = CallFailed(answer.error());
        Record(std::move(call), apiHealth::FailureKind::Unreachable, failed.what());
        return failed;
    }
    const std::string& body = answer.value().body;
    // Written by FillReply inside the lambda and read below only when the reply failed.
    ReplyFault fault;
    auto reply = OffTheLoopIfLarge(body, [&] {
        Diagnostic("url请求响应的结果为:", body);
        return FillReply(api, body, &fault);
    });
    call.status = answer.value().status;
    // The status is tested before the reply: an error page that is not JSON counts as an HTTP
    // error, not as a bad answer. The reply is returned as it came out, so a 404 with a usable
    // body still reaches the chat.
    if (call.status >= 400) {
        Record(std::move(call), apiHealth::FailureKind::HttpError,
               "HTTP " + std::to_string(call.status));
    } else if (!reply) {
        Record(
            std::move(call),
            fault.notJson ? apiHealth::FailureKind::NotJson : apiHealth::FailureKind::MissingField,
            fault.reason);
    } else {
        apiHealth::Record(std::move(call));
    }
    return reply;
}

zv::Result<UserOwnApiResponse> MyBotService::PreviewMyBotUserOwnApi(
    const myBotRequest::PreviewMyBotUserOwnApi& req) const {
    if (req.Id == 0) return zv::Error(kNoId);
    auto api = LoadApi(req.Id, false);
    if (!api) return api.error();
    // Makes no remote call. A sample in the request wins over the stored one, so an unsaved sample
    // can be tried.
    const std::string& sample =
        req.JsonResponse.empty() ? api.value().JsonResponse : req.JsonResponse;
    return FillReply(api.value(), sample);
}

zv::Result<UserOwnApiTest> MyBotService::TestMyBotUserOwnApi(
    const myBotRequest::MyBotUserOwnApiResponse& req) const {
    if (req.Id == 0) return zv::Error(kNoId);
    UserOwnApiTest test;
    auto prepared = Prepare(req, false);
    if (!prepared) {
        // Recognised by its text, so rewording or wrapping kNotFound on the way would turn a
        // missing API into an ordinary test result.
        if (prepared.error().what() == kNotFound) return prepared.error();
        test.Error = prepared.error().what();  // a configuration fault the page should show
        return test;
    }
    const auto& [api, url] = prepared.value();
    const auto start = std::chrono::steady_clock::now();
    auto answer =
        myRequest::ZvGetJson(url, api.AuthorizationName, api.Token, myRequest::DefaultLimits());
    test.ElapsedMs = MsSince(start);
    if (!answer) {
        // From here on failures go into the result rather than out as errors, so the page still
        // gets the elapsed time and, once there is an answer, its status and body. Nothing is
        // recorded in the health figures.
        test.Error = CallFailed(answer.error()).what();
        return test;
    }
    const std::string& body = answer.value().body;
    test.Status = answer.value().status;
    test.Answer = CutText(body, kTestAnswerBytes);
    auto reply = OffTheLoopIfLarge(body, [&] { return FillReply(api, body); });
    if (reply) {
        test.Reply = std::move(reply.value());
    } else {
        test.Error = reply.error().what();
    }
    return test;
}

const zv::json::Fields<UserOwnApiTest>& JsonOf(const UserOwnApiTest&) {
    using T = UserOwnApiTest;
    static const auto fields = zv::json::Fields<T>()
                                   .Field("status", &T::Status)
                                   .Field("elapsed_ms", &T::ElapsedMs)
                                   .Field("answer", &T::Answer)
                                   .Optional("reply", &T::Reply)
                                   .Field("error", &T::Error);
    return fields;
}

}  // namespace user::myBotService
