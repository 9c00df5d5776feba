#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace appService {

struct AppInfo {
    std::string ProgramName;
    std::string Version;
    std::string StartTimestamp;      // local "YYYY-MM-DD HH:MM:SS"
    std::string ElapsedTime;         // "%dd%dh%dm%ds"
    std::string DisplayElapsedTime;  // "%d天%d时%d分"

    nlohmann::ordered_json ToJson() const;
};

// Uptime texts for an elapsed time in nanoseconds.
std::string ElapsedText(int64_t elapsedNs);
std::string DisplayElapsedText(int64_t elapsedNs);

class AppService {
  public:
    AppInfo GetAppInfo() const;
};

inline const AppService Service;

}  // namespace appService
