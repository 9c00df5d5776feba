/*
 * Parses cron specs and compares the next activation after a given moment with an expected local
 * time. Local builds the times and Text renders them, both through the C library's local zone, so
 * no zone is written into the cases. Parse returns a result that holds a schedule only when ok(),
 * and Next goes from one time to a strictly later one.
 */
#include "platform/cron/schedule.hpp"

#include <gtest/gtest.h>

#include <ctime>

using zv::cron::Parse;
using zv::cron::TimePoint;

namespace {

// Local time, as the schedules read it.
TimePoint Local(int y, int mon, int d, int h, int min, int s) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so January 2024 becomes year 124, month 0.
    tm.tm_year = y - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = min;
    tm.tm_sec = s;
    // Leaves it to mktime to find out whether summer time applies on that date; a fixed 0 would
    // shift summer times by an hour in zones that have it.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::string Text(TimePoint t) {
    // Next gives max() when no date can match, such as 30 February, and that value must not be
    // formatted as a date.
    if (t == TimePoint::max()) return "never";
    std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %a", &tm);
    return buf;
}

// Wednesday, 2024-01-31 08:15:02 local time.
const TimePoint kFrom = Local(2024, 1, 31, 8, 15, 2);

}  // namespace

TEST(CronSchedule, NextActivation) {
    struct Case {
        std::string spec;
        TimePoint from;
        std::string want;
    };
    // Six fields run from seconds to day of week. "10-20/5 16" means seconds 10, 15 and 20 of
    // minute 16, so the first hit is 08:16:10. An "@every" spec counts from the given time instead
    // of round multiples: 08:15:02 plus 5 s is 08:15:07.
    const Case cases[] = {
        {"* * * * * *", kFrom, "2024-01-31 08:15:03 Wed"},
        {"0 30 * * * *", kFrom, "2024-01-31 08:30:00 Wed"},
        {"0 30 * * * *", Local(2024, 1, 31, 8, 30, 0),
         "2024-01-31 09:30:00 Wed"},  // strictly after
        {"*/15 * * * * *", kFrom, "2024-01-31 08:15:15 Wed"},
        {"5,10 * * * * *", kFrom, "2024-01-31 08:15:05 Wed"},
        {"10-20/5 16 * * * *", kFrom, "2024-01-31 08:16:10 Wed"},
        {"0 0 12 * * mon-fri", Local(2024, 2, 3, 9, 0, 0), "2024-02-05 12:00:00 Mon"},
        {"0 0 12 * * SAT", kFrom, "2024-02-03 12:00:00 Sat"},
        {"0 0 0 1 jul *", kFrom, "2024-07-01 00:00:00 Mon"},
        {"0 0 0 29 2 *", kFrom, "2024-02-29 00:00:00 Thu"},
        {"0 0 0 29 2 ?", Local(2024, 3, 1, 0, 0, 0), "2028-02-29 00:00:00 Tue"},
        // Day of month and day of week both restricted: either matches.
        {"0 0 0 13 * 5", kFrom, "2024-02-02 00:00:00 Fri"},
        {"0 0 0 13 * 5", Local(2024, 2, 10, 0, 0, 0), "2024-02-13 00:00:00 Tue"},
        // Five fields: no day of week.
        {"0 30 8 * *", kFrom, "2024-01-31 08:30:00 Wed"},
        {"0 0 9 1 *", kFrom, "2024-02-01 09:00:00 Thu"},
        {"0 59 23 31 12 *", kFrom, "2024-12-31 23:59:00 Tue"},
        {"0 0 0 30 2 *", kFrom, "never"},
        {"@yearly", kFrom, "2025-01-01 00:00:00 Wed"},
        {"@annually", kFrom, "2025-01-01 00:00:00 Wed"},
        {"@monthly", kFrom, "2024-02-01 00:00:00 Thu"},
        {"@weekly", kFrom, "2024-02-04 00:00:00 Sun"},
        {"@daily", kFrom, "2024-02-01 00:00:00 Thu"},
        {"@midnight", kFrom, "2024-02-01 00:00:00 Thu"},
        {"@hourly", kFrom, "2024-01-31 09:00:00 Wed"},
        {"@every 5s", kFrom, "2024-01-31 08:15:07 Wed"},
        {"@every 1h30m", kFrom, "2024-01-31 09:45:02 Wed"},
        {"@every 1.5h", kFrom, "2024-01-31 09:45:02 Wed"},
    };
    for (const auto& c : cases) {
        auto schedule = Parse(c.spec);
        ASSERT_TRUE(schedule.ok()) << c.spec << ": " << schedule.error().what();
        EXPECT_EQ(Text(schedule.value()->Next(c.from)), c.want) << c.spec;
    }
}

TEST(CronSchedule, EveryKeepsItsPeriodAcrossActivations) {
    auto schedule = Parse("@every 90s");
    ASSERT_TRUE(schedule.ok());
    TimePoint t = kFrom;
    // Each step starts from the previous result: three times 90 s is 4 min 30 s, which takes
    // 08:15:02 to 08:19:32.
    for (int i = 0; i < 3; ++i) t = schedule.value()->Next(t);
    EXPECT_EQ(Text(t), "2024-01-31 08:19:32 Wed");
}

TEST(CronSchedule, RejectsMalformedSpecs) {
    // Wrong field counts, values just outside each range, a zero step, a backwards range, unknown
    // names, and periods that are absent, zero or without a valid unit. Day of week 7 is refused,
    // not read as Sunday.
    const std::string specs[] = {
        "",
        "* * * *",
        "* * * * * * *",
        "60 * * * * *",
        "* 60 * * * *",
        "* * 24 * * *",
        "* * * 0 * *",
        "* * * 32 * *",
        "* * * * 0 *",
        "* * * * 13 *",
        "* * * * * 7",
        "*/0 * * * * *",
        "5-1 * * * * *",
        "a * * * * *",
        "1-2-3 * * * * *",
        "* * * * foo *",
        "-1 * * * * *",
        "@every",
        "@every ",
        "@every 0s",
        "@every 5",
        "@every 5x",
        "@every abc",
        "@fortnightly",
        "@",
    };
    for (const auto& spec : specs) {
        // The quotes make an empty spec or a trailing space visible in the failure message.
        EXPECT_FALSE(Parse(spec).ok()) << "'" << spec << "'";
    }
}
