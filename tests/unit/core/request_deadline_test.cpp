/*
 * Checks that RequestDeadline objects, merely by being in scope, limit what the static Cap
 * returns, and that the enclosing limit returns when an inner one ends.
 */
#include <gtest/gtest.h>

#include "platform/core/request_deadline.hpp"

namespace zv::core {
namespace {

using std::chrono::milliseconds;
using Clock = RequestDeadline::Clock;

TEST(RequestDeadline, CutsBoundsToWhatIsLeftAndNestsToTheSooner) {
    EXPECT_EQ(RequestDeadline::Cap(milliseconds(5000)), milliseconds(5000));  // no request
    RequestDeadline request(Clock::now() + milliseconds(800));
    const auto left = RequestDeadline::Cap(milliseconds(5000));
    EXPECT_GT(left, milliseconds(700));
    EXPECT_LE(left, milliseconds(800));
    EXPECT_EQ(RequestDeadline::Cap(milliseconds(300)), milliseconds(300));  // its own is shorter
    EXPECT_EQ(RequestDeadline::Cap(milliseconds(0)), milliseconds(0));      // none stays none
    {
        RequestDeadline later(Clock::now() + std::chrono::hours(1));  // cannot widen it
        EXPECT_LE(RequestDeadline::Cap(milliseconds(5000)), milliseconds(800));
        // Lifting applies to this scope alone: the full 5000 ms comes back although two deadlines
        // are still alive around it.
        RequestDeadline lifted(RequestDeadline::Lift{});
        EXPECT_EQ(RequestDeadline::Cap(milliseconds(5000)), milliseconds(5000));
    }
    EXPECT_LE(RequestDeadline::Cap(milliseconds(5000)), milliseconds(800));  // restored
}

TEST(RequestDeadline, NothingIsLeftOncePassed) {
    // The time left would be -1 ms, but Cap stops at 0 and gives no negative bound.
    RequestDeadline passed(Clock::now() - milliseconds(1));
    EXPECT_EQ(RequestDeadline::Cap(milliseconds(5000)), milliseconds(0));
}

}  // namespace
}  // namespace zv::core
