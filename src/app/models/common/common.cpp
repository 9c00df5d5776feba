/*
 * Turns stored millisecond timestamps into display text and builds address groups with their
 * location. Both time styles pass through Local, so the results depend on the process's time zone.
 * The Timestamps methods write the absolute or the relative form into the same two display fields,
 * so the later call wins.
 */
#include "app/models/common/common.hpp"

#include <cstdio>
#include <ctime>

#include "utils/ipLocation/ip_location.hpp"

namespace models {
namespace {

// localtime_r writes into the caller's own struct, so concurrent calls do not share a buffer as
// they could with localtime.
std::tm Local(std::time_t seconds) {
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return tm;
}

std::string Format(const std::tm& tm) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// The same clock time days later, across daylight-saving changes as the calendar has it.
std::tm AddDays(std::tm tm, int days) {
    // The day may run past the month's end, since mktime normalizes it: January 31 plus 1 becomes
    // day 32, then February 1.
    tm.tm_mday += days;
    // -1 makes mktime work out daylight saving for the new date; keeping the old flag could move
    // the clock time by an hour.
    tm.tm_isdst = -1;
    std::time_t moved = std::mktime(&tm);
    return Local(moved);
}

}  // namespace

std::string FormatLocalTime(int64_t ms) {
    // Integer division drops the milliseconds toward zero, as the stored value is read.
    return Format(Local(static_cast<std::time_t>(ms / 1000)));
}

// Taking now as an argument lets a caller fix the reference time; the one-argument form passes the
// system clock.
std::string FormatTimeFromTimestamp(int64_t ms, std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto t =
        system_clock::time_point(duration_cast<system_clock::duration>(milliseconds(ms)));
    const auto d = duration_cast<nanoseconds>(now - t);
    const double hours = duration<double, std::ratio<3600>>(d).count();
    const double minutes = duration<double, std::ratio<60>>(d).count();
    char buf[96];
    if (hours < 1 && minutes < 1) {
        std::snprintf(buf, sizeof buf, "%.0f秒前", duration<double>(d).count());
        return buf;
    }
    if (hours < 1) {
        // %.0f rounds to the nearest minute: 100 seconds are 1.67 minutes and print as 2.
        std::snprintf(buf, sizeof buf, "%.0f分钟前", minutes);
        return buf;
    }
    if (hours < 24) {
        // Both parts are cut, not rounded: 205.8 minutes give 3 hours and 205 % 60 = 25 minutes.
        std::snprintf(buf, sizeof buf, "%d小时%d分钟前", static_cast<int>(hours),
                      static_cast<int>(static_cast<int64_t>(minutes) % 60));
        return buf;
    }
    // Floor division so that instants before the epoch keep their own second.
    int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    std::tm tm = Local(static_cast<std::time_t>(seconds));
    if (hours < 48) {
        std::tm y = AddDays(tm, 1);
        std::snprintf(buf, sizeof buf, "昨天 %02d:%02d", y.tm_hour, y.tm_min);
        return buf;
    }
    if (hours < 72) {
        std::tm y = AddDays(tm, 2);
        std::snprintf(buf, sizeof buf, "前天 %02d:%02d", y.tm_hour, y.tm_min);
        return buf;
    }
    return Format(tm);
}

std::string FormatTimeFromTimestamp(int64_t ms) {
    return FormatTimeFromTimestamp(ms, std::chrono::system_clock::now());
}

Ip Ip::CreateIpModel(const std::string& ip) const {
    // The qualification is needed: inside this struct, plain Ip names the string member.
    models::Ip out;
    out.Ip = ip;
    out.Expand = Expand;
    out.IpLocation = ipLocation::IpToLocation(ip);
    return out;
}

// A zero timestamp is formatted like the others, as the epoch: 1970-01-01 08:00:00 in a UTC+8
// zone.
void Timestamps::FormatTime() {
    DisplayCreatedAt = FormatLocalTime(CreatedAt);
    DisplayUpdatedAt = FormatLocalTime(UpdatedAt);
}

void Timestamps::FormatTime2() {
    DisplayCreatedAt = FormatTimeFromTimestamp(CreatedAt);
    DisplayUpdatedAt = FormatTimeFromTimestamp(UpdatedAt);
}

}  // namespace models
