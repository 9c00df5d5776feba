#include "app/common/response/response.hpp"

#include "app/middleware/execTime/exec_time.hpp"
#include "global/application.hpp"
#include "global/router_mode.hpp"
#include "platform/json/text_writer.hpp"

namespace response {

namespace {

std::string Dump(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string EscapeForHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    zv::json::AppendHtmlSafe(out, text);
    return out;
}

}  // namespace

int64_t ExecTime(const zv::http::Context& c) {
    const auto* start = c.GetAs<execTime::TimePoint>(execTime::kStartTimeKey);
    if (start == nullptr) return 0;
    auto elapsed = execTime::Clock::now() - *start;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000;
}

std::string EnvelopeWithText(int code, std::string_view dataText, std::string_view msg,
                             int64_t execTime) {
    std::string text = "{\"code\":" + std::to_string(code) + ",\"data\":";
    text += dataText;
    text += ",\"msg\":" + Dump(Json(std::string(msg))) +
            ",\"exec_time\":" + std::to_string(execTime) + "}";
    return EscapeForHtml(text);
}

std::string Envelope(int code, const Json& data, std::string_view msg, int64_t execTime) {
    return EnvelopeWithText(code, Dump(data), msg, execTime);
}

void SuccessExpand(zv::http::Context& c, int code, std::string_view msg, const Json& data) {
    c.Json(200, Envelope(code, data, msg, ExecTime(c)));
}

void Success(zv::http::Context& c, std::string_view msg, const Json& data) {
    SuccessExpand(c, 200, msg, data);
}

void Success(zv::http::Context& c, std::string_view msg, const zv::json::Raw& data) {
    c.Json(200, EnvelopeWithText(200, data.text, msg, ExecTime(c)));
}

void Fail(zv::http::Context& c, int code, std::string_view msg) {
    c.Json(200, Envelope(code, nullptr, msg, ExecTime(c)));
}

void ServerError(zv::http::Context& c, const std::exception* failure) {
    std::string msg = "Internal Server Error";
    if (global::App().Config.App.Env != "production" && !global::RouterModeEnvRelease() &&
        failure != nullptr) {
        msg = failure->what();
    }
    c.Json(500, Envelope(500, nullptr, msg, ExecTime(c)));
    c.Abort();
}

}  // namespace response
