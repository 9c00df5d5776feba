#include <gtest/gtest.h>

#include "app/services/common/appService/app_service.hpp"

namespace {
constexpr int64_t kSecond = 1000000000LL;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
}  // namespace

TEST(Uptime, ElapsedAndDisplayTexts) {
    struct Case {
        int64_t elapsed;
        std::string text;
        std::string display;
    };
    const Case cases[] = {
        {0, "0d0h0m0s", "0天0时0分"},
        {15 * kSecond, "0d0h0m15s", "0天0时0分"},
        {60 * kSecond - 1, "0d0h0m59s", "0天0时0分"},
        {kMinute, "0d0h1m0s", "0天0时1分"},
        {26 * kHour + 3 * kMinute + 4 * kSecond, "1d2h3m4s", "1天2时3分"},
        {24 * kHour - 1, "0d23h59m59s", "0天23时59分"},
        {48 * kHour, "2d0h0m0s", "2天0时0分"},
        {400 * 24 * kHour + 5 * kHour + 6 * kMinute + 7 * kSecond + 500000000, "400d5h6m7s",
         "400天5时6分"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::appService::ElapsedText(c.elapsed), c.text) << c.elapsed;
        EXPECT_EQ(common::appService::DisplayElapsedText(c.elapsed), c.display) << c.elapsed;
    }
}

TEST(Uptime, InfoRecordKeepsItsKeyOrder) {
    common::appService::AppInfo info{"vo-ded-ide", "3.0.0", "2024-01-31 08:15:02", "0d0h0m1s",
                                     "0天0时0分"};
    EXPECT_EQ(
        JsonOf(info).Text(info),
        R"({"program_name":"vo-ded-ide","version":"3.0.0","start_timestamp":"2024-01-31 08:15:02",)"
        R"("elapsed_time":"0d0h0m1s","displayElapsedTime":"0天0时0分"})");
}
