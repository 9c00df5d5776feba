#include "app/services/common/insights/keys.hpp"

#include <ctime>

#include "global/application.hpp"

namespace insights {
namespace {

constexpr int64_t kDaySeconds = 86400;

std::tm Local(int64_t unixSeconds) {
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace

std::string DayOf(int64_t unixSeconds) {
    const std::tm tm = Local(unixSeconds);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

int64_t ExpiryOfDay(int64_t unixSeconds) {
    std::tm tm = Local(unixSeconds);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    const int64_t midnight = static_cast<int64_t>(std::mktime(&tm));
    return midnight + (kKeptDays + 1) * kDaySeconds;
}

std::vector<std::string> KeptDays(int64_t nowSeconds) {
    std::vector<std::string> days;
    days.reserve(kKeptDays);
    // Counted back from noon, so that a day of 23 or 25 hours is neither skipped nor repeated.
    std::tm tm = Local(nowSeconds);
    tm.tm_hour = 12;
    tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    const int64_t noon = static_cast<int64_t>(std::mktime(&tm));
    for (int back = kKeptDays - 1; back >= 0; --back)
        days.push_back(DayOf(noon - back * kDaySeconds));
    return days;
}

// Under the program's name, not the instance's prefix: every instance adds to the same figures.
std::string KeyPrefix() {
    return global::App().Config.App.ProgramName + "_insights:";
}

std::string DayKey(std::string_view day, std::string_view part) {
    return KeyPrefix() + std::string(day) + ":" + std::string(part);
}

}  // namespace insights
