#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

#include "platform/http/bounded_pool.hpp"
#include "platform/http/elastic_pool.hpp"

using namespace zv::http;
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
        started.wait();  // both threads busy
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(pool.TryPost([&] { ++ran; })) << i;
        EXPECT_FALSE(pool.TryPost([&] { ++ran; }));
        release.set_value();
    }  // the destructor runs what was queued
    EXPECT_EQ(ran.load(), 5);
}

TEST(ElasticPool, GrowsToTheCapRefusesBeyondAndReusesIdleThreads) {
    ElasticPool pool(50, 256 << 10, 2s);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::latch started(50);
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(pool.TryRun([&] {
            started.count_down();
            gate.wait();
            ++ran;
        })) << i;
    }
    started.wait();
    EXPECT_EQ(pool.Threads(), 50u);
    EXPECT_FALSE(pool.TryRun([] {}));
    release.set_value();
    // The same threads take new work while they linger (once they have gone idle).
    std::latch again(10);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    for (int i = 0; i < 10; ++i) {
        while (!pool.TryRun([&] { again.count_down(); })) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(1ms);
        }
    }
    again.wait();
    while (ran.load() < 50) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_LE(pool.Threads(), 50u);
}

TEST(ElasticPool, IdleThreadsEndAfterTheirLinger) {
    ElasticPool pool(4, 256 << 10, 50ms);
    std::latch done(4);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.TryRun([&] { done.count_down(); }));
    done.wait();
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (pool.Threads() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(pool.Threads(), 0u);
}
