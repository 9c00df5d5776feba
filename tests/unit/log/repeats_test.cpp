/*
 * Checks the filter that writes the first entry of a failure, holds back its repeats for a time
 * window and reports their number with the next entry written. Times are passed in, so nothing
 * sleeps.
 */
#include <gtest/gtest.h>

#include "platform/log/repeats.hpp"

namespace zv::log {
namespace {

using namespace std::chrono_literals;

TEST(Repeats, FirstWrittenRepeatsCountedIntoTheNextEntry) {
    Repeats repeats(5s);
    const auto t0 = Repeats::Clock::time_point{} + 1h;
    struct Step {
        const char* key;
        std::chrono::milliseconds at;
        bool write;
        uint64_t heldBack;
    } steps[] = {
        {"redis down", 0ms, true, 0},     {"redis down", 100ms, false, 0},
        {"redis down", 4900ms, false, 0}, {"db down", 4900ms, true, 0},  // a new failure: at once
        {"redis down", 5000ms, true, 2},  {"redis down", 5001ms, false, 0},
        {"redis down", 20000ms, true, 1}, {"redis down", 30000ms, true, 0},
    };
    // With the 5s window, the repeats at 100 and 4900 are held and 5000 writes with a count of 2.
    // That restarts window and count: 5001 is held, 20000 reports 1 and 30000 reports 0.
    for (const auto& s : steps) {
        auto v = repeats.Pass(s.key, t0 + s.at);
        EXPECT_EQ(v.write, s.write) << s.key << " at " << s.at.count();
        EXPECT_EQ(v.heldBack, s.heldBack) << s.key << " at " << s.at.count();
    }
    EXPECT_EQ(RepeatNote(0), "");
    EXPECT_EQ(RepeatNote(2), " (repeated 2 times since the last entry)");
}

TEST(Repeats, ManyDistinctFailuresAreAllWrittenFirst) {
    Repeats repeats(5s);
    const auto t = Repeats::Clock::time_point{} + 1h;
    for (int i = 0; i < 10000; ++i)
        EXPECT_TRUE(repeats.Pass("failure " + std::to_string(i), t).write);
}

}  // namespace
}  // namespace zv::log
