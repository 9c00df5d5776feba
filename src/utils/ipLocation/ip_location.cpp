/*
 * Asks a web service for the place of an IP address and builds a display name from the JSON
 * answer. Two local cases are answered without a request. After that, a failed fetch, an
 * unreadable answer and a refusal all give the same empty string, so only the diagnostics can tell
 * them apart. LocationFromAnswer does the picking without any network access.
 */
#include "utils/ipLocation/ip_location.hpp"

#include <sstream>

#include "configuration/deployment.hpp"
#include "platform/json/parse.hpp"
#include "platform/json/value_text.hpp"
#include "platform/log/diagnostics.hpp"
#include "platform/net/http_client.hpp"

namespace ipLocation {
namespace {

constexpr std::string_view kDot = "·";  // U+00B7

// A missing member becomes the visible text "<nil>", which the trimming of trailing dots does not
// remove.
std::string Member(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    return it == object.end() ? std::string("<nil>") : zv::json::FormatValue(*it);
}

}  // namespace

Service DefaultService() {
    const auto& env = configuration::Env();
    return {env.IpLocationUrl, env.IpLocationKey,
            std::chrono::seconds(env.IpLocationTimeoutSeconds)};
}

std::optional<std::string> LocationFromAnswer(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    auto message = answer.find("message");
    if (message == answer.end() || !message->is_string() || *message != "Success")
        return std::nullopt;
    auto result = answer.find("result");
    if (result == answer.end() || !result->is_object()) return std::nullopt;
    auto adInfo = result->find("ad_info");
    // Without the type check, an ad_info that is not an object would yield a place made of three
    // "<nil>" parts.
    if (adInfo == result->end() || !adInfo->is_object()) return std::nullopt;
    // The dot takes two bytes in UTF-8, so the loop cuts kDot.size() bytes at a time. "A·B·"
    // becomes "A·B", and a place of dots alone becomes empty.
    std::string place = Member(*adInfo, "province") + std::string(kDot) + Member(*adInfo, "city") +
                        std::string(kDot) + Member(*adInfo, "district");
    while (place.ends_with(kDot)) place.resize(place.size() - kDot.size());
    return place;
}

std::string IpToLocation(const std::string& ip) {
    return IpToLocation(ip, DefaultService());
}

std::string IpToLocation(const std::string& ip, const Service& service) {
    if (ip.empty()) return "本地空IP开发";
    // The comparison is on the exact text, so other loopback forms such as "::1" do go to the
    // service.
    if (ip == "127.0.0.1") return "本地";
    zv::log::Diagnostic("ip是什么呀-----------", ip);

    zv::net::HttpGetOptions options;
    options.timeout = service.timeout;
    auto fetched = zv::net::HttpGet(
        service.baseUrl + "/ws/location/v1/ip?ip=" + ip + "&key=" + service.key, options);
    if (!fetched.ok()) {
        // The transport's reason never carries the address, so the key stays out of it.
        zv::log::Diagnostic("请求超时", fetched.error->message);
        return {};
    }

    // Like a stream decoder: the first JSON value counts, whatever follows it.
    nlohmann::json answer;
    // The raw text is checked before parsing, so a document nested too deeply is never built.
    if (zv::json::FindExcessNesting(fetched.response.body, zv::json::kMaxDepth) !=
        std::string_view::npos) {
        zv::log::Diagnostic("解析错误", "the answer is nested too deeply");
        return {};
    }
    // The stream operator throws on malformed JSON and on an empty body.
    try {
        std::istringstream body(fetched.response.body);
        body >> answer;
    } catch (const nlohmann::json::exception& e) {
        zv::log::Diagnostic("解析错误", e.what());
        return {};
    }
    // A null answer passes here and is turned down by LocationFromAnswer, so it ends as an empty
    // string with no diagnostic.
    if (!answer.is_object() && !answer.is_null()) {
        zv::log::Diagnostic("解析错误", "the answer is not a JSON object");
        return {};
    }
    auto place = LocationFromAnswer(answer);
    if (!place) return {};
    zv::log::Diagnostic("ip地址定位结果为", zv::json::FormatValue(answer));
    return *place;
}

}  // namespace ipLocation
