/*
 * Writes the JSON envelope and sends it with its HTTP status. Success goes through SuccessExpand;
 * that function, Fail and ServerError build their text with Envelope and take the elapsed time
 * from ExecTime. Success and Fail both answer HTTP 200, so a client must read code to tell them
 * apart; only ServerError sends 500.
 */
#include "app/common/response/response.hpp"

#include "app/common/contextValues/context_values.hpp"
#include "global/application.hpp"
#include "global/router_mode.hpp"
#include "platform/json/text_writer.hpp"

namespace response {

int64_t ExecTime(const zv::http::Context& c) {
    const auto start = contextValues::StartTime(c);
    if (!start) return 0;
    auto elapsed = contextValues::Clock::now() - *start;
    // Integer division truncates: 1999999 ns gives 1 ms.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000;
}

std::string Envelope(int code, std::string_view dataText, std::string_view msg, int64_t execTime) {
    std::string text = "{\"code\":";
    zv::json::AppendNumber(text, static_cast<int64_t>(code));
    text += ",\"data\":";
    // dataText goes in as JSON, not as a quoted string, so it must be one whole JSON value; an
    // empty text would leave the envelope unparsable.
    zv::json::AppendHtmlSafe(text, dataText);
    text += ",\"msg\":";
    zv::json::AppendString(text, msg);
    text += ",\"exec_time\":";
    zv::json::AppendNumber(text, execTime);
    text += '}';
    return text;
}

void SuccessExpand(zv::http::Context& c, int code, std::string_view msg,
                   const zv::json::Raw& data) {
    c.Json(200, Envelope(code, data.text, msg, ExecTime(c)));
}

void Success(zv::http::Context& c, std::string_view msg, const zv::json::Raw& data) {
    SuccessExpand(c, 200, msg, data);
}

void Fail(zv::http::Context& c, int code, std::string_view msg) {
    c.Json(200, Envelope(code, "null", msg, ExecTime(c)));
}

void ServerError(zv::http::Context& c, const std::exception* failure) {
    std::string msg = "Internal Server Error";
    // The exception's own text is shown only when the configured environment is not production,
    // the router mode is not release and there is an exception object.
    if (global::App().Config.App.Env != "production" && !global::RouterModeEnvRelease() &&
        failure != nullptr) {
        msg = failure->what();
    }
    c.Json(500, Envelope(500, "null", msg, ExecTime(c)));
    c.Abort();
}

}  // namespace response
