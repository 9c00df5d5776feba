/*
 * Reports the program's name, version, start time and uptime. The configured start time, in Unix
 * seconds, is taken from the system clock's time to give an elapsed time in nanoseconds; Split
 * breaks that into parts and the two text functions format them. GetAppInfo gathers the results,
 * and JsonOf sets the names they carry in JSON.
 */
#include "app/services/common/appService/app_service.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "global/application.hpp"

namespace common::appService {
namespace {

struct Uptime {
    int64_t days, hours, minutes, seconds;
};

// Each total is its whole units plus the remainder as a fraction, then cut to a whole number and
// wrapped to its range. For 90061 seconds the totals are about 25.02 hours, 1501.02 minutes and
// 90061 seconds, which gives 1 day, 1 hour, 1 minute and 1 second.
Uptime Split(int64_t e) {
    double h = static_cast<double>(e / 3600000000000LL) +
               static_cast<double>(e % 3600000000000LL) / 3.6e12;
    double m =
        static_cast<double>(e / 60000000000LL) + static_cast<double>(e % 60000000000LL) / 6e10;
    double s = static_cast<double>(e / 1000000000LL) + static_cast<double>(e % 1000000000LL) / 1e9;
    return {static_cast<int64_t>(h / 24), static_cast<int64_t>(h) % 24,
            static_cast<int64_t>(m) % 60, static_cast<int64_t>(s) % 60};
}

int64_t ElapsedSinceStart() {
    using namespace std::chrono;
    int64_t now = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // StartTimestamp counts seconds, so it is scaled to nanoseconds before the subtraction.
    return now - global::App().Config.App.StartTimestamp * 1000000000LL;
}

}  // namespace

std::string ElapsedText(int64_t elapsedNs) {
    Uptime u = Split(elapsedNs);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%lldd%lldh%lldm%llds", static_cast<long long>(u.days),
                  static_cast<long long>(u.hours), static_cast<long long>(u.minutes),
                  static_cast<long long>(u.seconds));
    return buf;
}

std::string DisplayElapsedText(int64_t elapsedNs) {
    Uptime u = Split(elapsedNs);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%lld天%lld时%lld分", static_cast<long long>(u.days),
                  static_cast<long long>(u.hours), static_cast<long long>(u.minutes));
    return buf;
}

const zv::json::Fields<AppInfo>& JsonOf(const AppInfo&) {
    static const auto fields = zv::json::Fields<AppInfo>()
                                   .Field("program_name", &AppInfo::ProgramName)
                                   .Field("version", &AppInfo::Version)
                                   .Field("start_timestamp", &AppInfo::StartTimestamp)
                                   .Field("elapsed_time", &AppInfo::ElapsedTime)
                                   .Field("displayElapsedTime", &AppInfo::DisplayElapsedTime);
    return fields;
}

AppInfo AppService::GetAppInfo() const {
    const auto& app = global::App().Config.App;
    std::time_t start = static_cast<std::time_t>(app.StartTimestamp);
    std::tm tm{};
    // The broken-down time goes into a local tm, so concurrent calls share no buffer; the text is
    // in the server's time zone.
    localtime_r(&start, &tm);
    char started[32];
    std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", &tm);
    AppInfo info{app.ProgramName, app.Version, started, "", ""};
    info.ElapsedTime = ElapsedText(ElapsedSinceStart());
    info.DisplayElapsedTime = DisplayElapsedText(ElapsedSinceStart());
    return info;
}

}  // namespace common::appService
