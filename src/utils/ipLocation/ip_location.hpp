#pragma once
// Turns an IP address into a place name through the IP-location web service.
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ipLocation {

struct Service {
    std::string baseUrl;  // scheme and host, e.g. https://apis.map.qq.com
    std::string key;      // never printed
    std::chrono::milliseconds timeout;
};

// The deployment's service (ZV_IP_LOCATION_URL, ZV_IP_LOCATION_KEY,
// ZV_IP_LOCATION_TIMEOUT_SECONDS).
Service DefaultService();

// "province·city·district" with trailing dots removed; "本地空IP开发" for an empty address,
// "本地" for 127.0.0.1; empty on any failure.
std::string IpToLocation(const std::string& ip);
std::string IpToLocation(const std::string& ip, const Service& service);

// The place name in a decoded answer; none unless its message is "Success" and result.ad_info
// is an object.
std::optional<std::string> LocationFromAnswer(const nlohmann::json& answer);

}  // namespace ipLocation
