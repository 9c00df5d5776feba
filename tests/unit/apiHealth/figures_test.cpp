#include <gtest/gtest.h>

#include "app/services/common/apiHealth/figures.hpp"

namespace apiHealth {
namespace {

TEST(ApiHealthFigures, DurationBinsStayWithinFivePercent) {
    for (int64_t ms : {0, 1, 7, 19, 20, 21, 95, 310, 999, 4'000, 60'000, 3'600'000}) {
        auto back = DurationOfField(DurationField(ms));
        ASSERT_TRUE(back.has_value()) << ms;
        EXPECT_NEAR(static_cast<double>(*back), static_cast<double>(ms), 0.05 * ms + 0.5) << ms;
    }
    EXPECT_FALSE(DurationOfField("calls"));
    EXPECT_FALSE(DurationOfField("d:x"));
}

TEST(ApiHealthFigures, PercentilesOfMergedHistograms) {
    EXPECT_FALSE(Percentile({}, 0.5));
    Histogram h{{10, 50}, {100, 45}, {1000, 5}};
    EXPECT_EQ(Percentile(h, 0.5), 10);
    EXPECT_EQ(Percentile(h, 0.51), 100);
    EXPECT_EQ(Percentile(h, 0.95), 100);
    EXPECT_EQ(Percentile(h, 0.96), 1000);
    EXPECT_EQ(Percentile({{42, 1}}, 0.95), 42);
}

TEST(ApiHealthFigures, BucketsStartOnFiveMinuteBoundaries) {
    EXPECT_EQ(BucketStart(1'700'000'123'456), 1'700'000'100'000);
    EXPECT_EQ(BucketStart(1'700'000'100'000), 1'700'000'100'000);
    EXPECT_EQ(KindField(FailureKind::NotJson), "f:not_json");
}

}  // namespace
}  // namespace apiHealth

TEST(ApiHealthFigures, BucketIndexMembersReadBackOrAreSkipped) {
    EXPECT_EQ(apiHealth::ParseBucketIndexMember(apiHealth::BucketIndexMember(513, 1700000100000)),
              std::make_optional(std::pair<int64_t, int64_t>{513, 1700000100000}));
    for (std::string_view bad :
         {"", ":", "5:", ":300000", "5", "x:300000", "5:300000x", "5:3:0", " 5:300000"}) {
        EXPECT_EQ(apiHealth::ParseBucketIndexMember(bad), std::nullopt) << bad;
    }
}
