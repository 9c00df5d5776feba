/*
 * Checks two ways of bounding load: a pool that refuses tasks once its threads and queue are full,
 * and a counter that hands out a fixed number of slots.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "platform/core/bounded_pool.hpp"
#include "platform/http/slots.hpp"

using namespace zv::http;
using zv::core::BoundedPool;
using namespace std::chrono_literals;

TEST(BoundedPool, RefusesOnceThreadsAreBusyAndTheQueueIsFull) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> ran{0};
    {
        BoundedPool pool(2, 3);
        std::latch started(2);
        auto blocker = [&] {
            started.count_down();
            gate.wait();
            ++ran;
        };
        ASSERT_TRUE(pool.TryPost(blocker));
        ASSERT_TRUE(pool.TryPost(blocker));
        // Without this wait a blocker might still sit in the queue, take one of its 3 places and
        // get a later post refused.
        started.wait();  // both threads busy
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(pool.TryPost([&] { ++ran; })) << i;
        EXPECT_FALSE(pool.TryPost([&] { ++ran; }));
        // Must come before the pool's scope ends, or its destructor would wait for blocked tasks
        // without end.
        release.set_value();
    }  // the destructor runs what was queued
    // Two blockers and three queued tasks ran; the refused one did not.
    EXPECT_EQ(ran.load(), 5);
}

TEST(Slots, RefuseBeyondTheCapUntilOneIsGivenBack) {
    Slots slots(3);
    std::vector<std::thread> takers;
    std::atomic<int> taken{0};
    for (int i = 0; i < 8; ++i) {
        takers.emplace_back([&] {
            if (slots.TryTake()) ++taken;
        });
    }
    for (auto& t : takers) t.join();
    EXPECT_EQ(taken.load(), 3);
    EXPECT_EQ(slots.InUse(), 3u);
    EXPECT_FALSE(slots.TryTake());
    slots.Give();
    EXPECT_TRUE(slots.TryTake());
}
