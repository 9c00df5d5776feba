#include <gtest/gtest.h>

#include "platform/http/byte_ranges.hpp"

using zv::http::ParseRange;

TEST(ParseRange, RangesWithinTheFile) {
    struct Case {
        std::string header;
        int64_t size;
        std::vector<std::pair<int64_t, int64_t>> want;  // start, length
    };
    const Case cases[] = {
        {"bytes=0-9", 100, {{0, 10}}},    {"bytes=-5", 100, {{95, 5}}},
        {"bytes=-500", 100, {{0, 100}}},  {"bytes=90-", 100, {{90, 10}}},
        {"bytes=95-200", 100, {{95, 5}}}, {"bytes=0-0, 5-6 ,-1", 10, {{0, 1}, {5, 2}, {9, 1}}},
        {"bytes=0-4,100-", 10, {{0, 5}}},  // a range past the end is dropped beside others
    };
    for (const auto& c : cases) {
        auto got = ParseRange(c.header, c.size);
        ASSERT_TRUE(got.has_value()) << c.header;
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (const auto& r : *got) ranges.emplace_back(r.start, r.length);
        EXPECT_EQ(ranges, c.want) << c.header;
    }
}

// A suffix of zero bytes, and any suffix of an empty file, select nothing: such a set is not
// satisfiable, as is one whose ranges all start past the end.
TEST(ParseRange, RefusesMalformedAndUnsatisfiableSets) {
    struct Case {
        std::string header;
        int64_t size;
    };
    const Case cases[] = {
        {"bytes=-0", 10},  {"bytes=-0", 0},      {"bytes=-5", 0},   {"bytes=0-", 0},
        {"bytes=10-", 10}, {"bytes=-0,20-", 10}, {"bytes=5-2", 10}, {"bytes=a-b", 10},
        {"bytes=1", 10},   {"items=0-1", 10},    {"bytes=--1", 10},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ParseRange(c.header, c.size).has_value()) << c.header << " of " << c.size;
    }
}
