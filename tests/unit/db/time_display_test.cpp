/*
 * Pins down the texts made from millisecond timestamps: an age relative to a given moment, and a
 * full local date. Both depend on the local zone, so the fixture sets TZ before each test and
 * restores it afterwards. The relative cases pass in a constant current time, while FormatTime2
 * takes none and is compared with the running clock. The last test switches to a zone with
 * daylight saving and relies on the same TearDown to undo it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "app/models/common/common.hpp"

namespace {

// Runs the suite in a fixed zone (UTC+8, no daylight saving) and restores the zone after.
class TimeDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied, because setenv may invalidate the pointer from getenv. An empty optional means
        // that TZ was not set, which differs from set but empty.
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        // In this notation the sign is reversed: -8 means eight hours ahead of UTC. tzset then
        // makes the C library take up the change.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    std::optional<std::string> saved_;
};

using Clock = std::chrono::system_clock;
constexpr int64_t kNowMs = 1700000000000;  // 2023-11-15 06:13:20 at UTC+8

Clock::time_point Now() {
    return Clock::time_point(std::chrono::milliseconds(kNowMs));
}

TEST_F(TimeDisplay, RelativeBands) {
    const int64_t s = 1000, m = 60 * s, h = 60 * m;
    // The band is chosen from the exact age and the number is rounded afterwards, so 59600 ms is
    // still in the seconds band and reads 60秒前. Later bands go by elapsed hours: 24 up to 48 is
    // 昨天, 48 up to 72 is 前天, and from 72 the full date appears.
    struct Case {
        int64_t agoMs;
        std::string want;
    } cases[] = {
        {0, "0秒前"},
        {500, "0秒前"},  // a tie rounds to even
        {1500, "2秒前"},
        {2500, "2秒前"},
        {59600, "60秒前"},
        {-300, "-0秒前"},  // slightly in the future
        {-2 * s, "-2秒前"},
        {61 * s, "1分钟前"},
        {59 * m + 59600, "60分钟前"},
        {h, "1小时0分钟前"},
        {3 * h + 25 * m, "3小时25分钟前"},
        {23 * h + 59 * m + 59 * s, "23小时59分钟前"},
        {24 * h, "昨天 06:13"},
        {30 * h, "昨天 00:13"},  // two calendar days back, still "yesterday" by hours
        {47 * h + 59 * m, "昨天 06:14"},
        {48 * h, "前天 06:13"},
        {50 * h, "前天 04:13"},
        {72 * h, "2023-11-12 06:13:20"},
        {80 * h, "2023-11-11 22:13:20"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(models::FormatTimeFromTimestamp(kNowMs - c.agoMs, Now()), c.want)
            << "ago " << c.agoMs << " ms";
    }
}

TEST_F(TimeDisplay, AbsoluteTimesDropTheMilliseconds) {
    models::Timestamps t;
    // Rounding would give second 21; the expected text stays at 20.
    t.CreatedAt = 1700000000999;
    // Zero is formatted like any other time: the epoch, which is 08:00 at UTC+8.
    t.UpdatedAt = 0;
    t.FormatTime();
    EXPECT_EQ(t.DisplayCreatedAt, "2023-11-15 06:13:20");
    EXPECT_EQ(t.DisplayUpdatedAt, "1970-01-01 08:00:00");
}

TEST_F(TimeDisplay, FormatTime2FillsBothTexts) {
    models::Timestamps t;
    t.CreatedAt = 1000;  // beyond three days: the full date
    t.UpdatedAt =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count() -
        5000;
    t.FormatTime2();
    EXPECT_EQ(t.DisplayCreatedAt, "1970-01-01 08:00:01");
    // The clock moves on between the two readings, so a second more is accepted.
    EXPECT_TRUE(t.DisplayUpdatedAt == "5秒前" || t.DisplayUpdatedAt == "6秒前")
        << t.DisplayUpdatedAt;
}

}  // namespace

namespace {

TEST_F(TimeDisplay, YesterdayKeepsTheClockTimeAcrossADaylightSavingChange) {
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
    const int64_t t = 1678554000000;  // 2023-03-11 12:00 EST, the day before clocks go forward
    const int64_t h = 3600 * 1000;
    auto now = [&](int64_t later) {
        return Clock::time_point(std::chrono::milliseconds(t + later));
    };
    // 30 hours later the zone is one hour further ahead. Formatting the timestamp with the offset
    // of the later moment would give 13:00.
    EXPECT_EQ(models::FormatTimeFromTimestamp(t, now(30 * h)), "昨天 12:00");
    EXPECT_EQ(models::FormatTimeFromTimestamp(t, now(50 * h)), "前天 12:00");
    EXPECT_EQ(models::FormatLocalTime(t), "2023-03-11 12:00:00");
}

}  // namespace
