#include "platform/net/answer_space.hpp"

#include <gtest/gtest.h>

using zv::net::TakeAnswerSpace;

TEST(AnswerSpace, HoldsUpToTheBoundAlwaysAdmitsOneAndGivesRoomBack) {
    zv::net::SetAnswerSpace(100);
    {
        auto first = TakeAnswerSpace(60);
        ASSERT_TRUE(first);
        auto second = TakeAnswerSpace(40);
        ASSERT_TRUE(second);
        EXPECT_FALSE(TakeAnswerSpace(1));  // full
        second.reset();
        auto copy = first;  // room comes back with the last copy only
        first.reset();
        EXPECT_FALSE(TakeAnswerSpace(41));
        EXPECT_TRUE(TakeAnswerSpace(40));
    }
    // Nothing held: one answer goes in, however large; the next waits.
    auto huge = TakeAnswerSpace(1000);
    ASSERT_TRUE(huge);
    EXPECT_FALSE(TakeAnswerSpace(1));
    huge.reset();

    zv::net::SetAnswerSpace(0);  // no bound
    auto a = TakeAnswerSpace(1ull << 40);
    auto b = TakeAnswerSpace(1ull << 40);
    EXPECT_TRUE(a && b);
}
