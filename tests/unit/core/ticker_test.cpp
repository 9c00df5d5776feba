#include "platform/core/ticker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "../support/eventually.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::Eventually;

// Chores of different intervals run on one thread, none on the caller's, each at its own pace.
TEST(Ticker, ChoresShareOneThreadAtTheirOwnIntervals) {
    std::mutex mu;
    std::set<std::thread::id> threads;
    std::atomic<int> fast = 0, slow = 0;
    auto note = [&] {
        std::lock_guard lk(mu);
        threads.insert(std::this_thread::get_id());
    };
    {
        zv::core::Ticking a(10ms, [&] {
            note();
            ++fast;
        });
        zv::core::Ticking b(200ms, [&] {
            note();
            ++slow;
        });
        ASSERT_TRUE(Eventually([&] { return slow >= 2; }));
        EXPECT_GE(fast.load(), 10 * slow.load() / 2);  // loosely: a busy machine stretches both
    }
    std::lock_guard lk(mu);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

// Ending a ticking waits for its run in progress; after that the task never runs again, and the
// others go on.
TEST(Ticker, EndingWaitsForTheRunInProgressAndStopsTheTask) {
    std::atomic<bool> inside = false, release = false;
    std::atomic<int> runs = 0, others = 0;
    zv::core::Ticking other(5ms, [&] { ++others; });
    auto slow = std::make_unique<zv::core::Ticking>(5ms, [&] {
        ++runs;
        inside = true;
        while (!release) std::this_thread::yield();
        inside = false;
    });
    ASSERT_TRUE(Eventually([&] { return inside.load(); }));
    std::atomic<bool> returned = false, insideAtReturn = false;
    std::thread ender([&] {
        slow.reset();
        insideAtReturn = inside.load();
        returned = true;
    });
    EXPECT_FALSE(Eventually([&] { return returned.load(); }, 100ms));
    release = true;
    ender.join();
    EXPECT_FALSE(insideAtReturn.load());
    const int ended = runs;
    const int before = others;
    ASSERT_TRUE(Eventually([&] { return others >= before + 5; }));
    EXPECT_EQ(runs.load(), ended);
}

}  // namespace
