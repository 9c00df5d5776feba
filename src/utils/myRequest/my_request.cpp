/*
 * Fetches a remote URL with GET and hands back the body, with or without its status. The two
 * ZvGetJsonByte forms only add default limits or drop the status; ZvGetJson checks the URL, builds
 * the request and sorts the failures. The body is returned as received, without being parsed as
 * JSON. Failures go to the diagnostics and, except for read failures, to the process-wide logger
 * set through UseLog.
 */
#include "utils/myRequest/my_request.hpp"

#include "configuration/deployment.hpp"
#include "platform/log/diagnostics.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/url.hpp"

namespace myRequest {
namespace {

constexpr const char* kUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Version/16.6 Mobile/15E148 Safari/604.1 Edg/120.0.0.0";
constexpr const char* kBuildFailed = "创建请求失败，请尝试重新请求或联系管理员处理";
constexpr const char* kSendFailed = "请求远程链接失败，请尝试重新请求或联系管理员处理";

// Holds null until UseLog is called. Replacing the pointer takes no lock, so UseLog belongs before
// the first request.
std::shared_ptr<zv::log::Logger>& Log() {
    static std::shared_ptr<zv::log::Logger> log;
    return log;
}

void LogError(const std::string& text) {
    // With no logger set, the text is dropped.
    if (const auto& log = Log()) log->Error(text);
}

// The caller gets only the fixed message; the URL goes to the log.
zv::Error BuildFailed(const std::string& url) {
    zv::Error e(kBuildFailed);
    zv::log::Diagnostic("创建请求失败:", e.what());
    LogError(url + "创建请求失败:" + e.what());
    return e;
}

}  // namespace

void UseLog(std::shared_ptr<zv::log::Logger> log) {
    Log() = std::move(log);
}

FetchLimits DefaultLimits() {
    const auto& env = configuration::Env();
    return {std::chrono::seconds(env.FetchTimeoutSeconds), env.FetchMaxBytes};
}

zv::Result<std::string> ZvGetJsonByte(const std::string& url, const std::string& authorization,
                                      const std::string& token) {
    return ZvGetJsonByte(url, authorization, token, DefaultLimits());
}

zv::Result<std::string> ZvGetJsonByte(const std::string& url, const std::string& authorization,
                                      const std::string& token, FetchLimits limits) {
    auto answer = ZvGetJson(url, authorization, token, limits);
    if (!answer) return answer.error();
    // The body is moved out, while the status and this hold on space end with the answer.
    return std::move(answer.value().body);
}

zv::Result<RemoteAnswer> ZvGetJson(const std::string& url, const std::string& authorization,
                                   const std::string& token, FetchLimits limits) {
    auto parsed = zv::net::ParseUrl(url);
    // Parsing alone is not enough: a URL with another scheme, such as ftp, or without a host is
    // refused before any request is made.
    if (!parsed || (parsed.value().scheme != "http" && parsed.value().scheme != "https") ||
        parsed.value().host.empty()) {
        return BuildFailed(url);
    }

    zv::net::HttpGetOptions options;
    // A header name without a token, or a token without a name, adds no header.
    if (!authorization.empty() && !token.empty()) {
        options.headers.emplace_back(zv::net::CanonicalHeaderKey(authorization), token);
    }
    options.headers.emplace_back("User-Agent", kUserAgent);
    options.timeout = limits.timeout;
    options.maxBodyBytes = limits.maxBytes;

    auto result = zv::net::HttpGet(parsed.value().RequestForm(), options);
    if (!result.ok()) {
        const auto& err = *result.error;
        // BuildRequest is reported just like a URL refused above. Read returns the transport's own
        // message, and Send leaves the switch for the fixed message below.
        switch (err.kind) {
            case zv::net::HttpErrorKind::BuildRequest:
                return BuildFailed(url);
            case zv::net::HttpErrorKind::Read:
                zv::log::Diagnostic("读取响应失败:", err.message);
                return zv::Error(err.message);
            case zv::net::HttpErrorKind::Send:
                break;
        }
        zv::log::Diagnostic("请求失败:", "Get " + zv::net::Quote(url) + ": " + err.message);
        zv::Error e(kSendFailed);
        LogError(url + "请求失败:" + e.what());
        return e;
    }
    // A 404 arrives here just as a 200 does, so callers who care must look at status. space
    // travels with the body to keep its room held for as long as the answer lives.
    return RemoteAnswer{result.response.status, std::move(result.response.body),
                        std::move(result.response.space)};
}

}  // namespace myRequest
