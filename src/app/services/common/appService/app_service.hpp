#pragma once
#include <cstdint>
#include <string>

#include "platform/json/fields.hpp"

namespace common::appService {

struct AppInfo {
    std::string ProgramName;
    std::string Version;
    std::string StartTimestamp;      // local "YYYY-MM-DD HH:MM:SS"
    std::string ElapsedTime;         // "%dd%dh%dm%ds"
    std::string DisplayElapsedTime;  // "%d天%d时%d分"
};
const zv::json::Fields<AppInfo>& JsonOf(const AppInfo&);

// Uptime texts for an elapsed time in nanoseconds.
std::string ElapsedText(int64_t elapsedNs);
std::string DisplayElapsedText(int64_t elapsedNs);

class AppService {
  public:
    AppInfo GetAppInfo() const;
};

inline const AppService Service;

}  // namespace common::appService
