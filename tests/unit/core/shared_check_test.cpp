/*
 * Exercises a check whose single run answers the callers that arrive during it, whose result is
 * reused while fresh, and whose exception becomes a fallback value. The first test holds the check
 * open with two promises, the second runs on one thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/shared_check.hpp"

using zv::core::SharedCheck;
using namespace std::chrono_literals;

TEST(SharedCheck, CallersDuringACheckWaitForItsResultAndLaterOnesReuseIt) {
    std::atomic<int> runs{0};
    std::promise<void> started, release;
    auto released = release.get_future().share();
    SharedCheck<int> check(
        1h,
        [&] {
            const int run = ++runs;
            if (run == 1) {
                started.set_value();
                released.wait();
            }
            return run;
        },
        -1);

    std::vector<int> got;
    std::mutex gotMu;
    auto deliver = [&](const int& result) {
        std::lock_guard lk(gotMu);
        got.push_back(result);
    };
    std::thread first([&] { check.Get(deliver); });
    // Waits until the check is inside its callback, so that the calls below are sure to find it in
    // flight.
    started.get_future().wait();
    for (int i = 0; i < 100; ++i) check.Get(deliver);  // returns at once: the check is in flight
    {
        std::lock_guard lk(gotMu);
        EXPECT_TRUE(got.empty());
    }
    release.set_value();
    first.join();
    // One delivery for the first caller and 100 for those that came during the run, all with the
    // result of run 1.
    EXPECT_EQ(got, std::vector<int>(101, 1));

    check.Get(deliver);  // fresh: answered at once, not checked again
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(got.size(), 102u);
    EXPECT_EQ(got.back(), 1);
}

TEST(SharedCheck, AStaleResultIsCheckedAgainAndAThrowingCheckGivesItsFallback) {
    int runs = 0;
    SharedCheck<int> check(
        0ns,
        [&]() -> int {
            // With a lifetime of 0 ns each call checks again: run 1 gives 1, run 2 throws and
            // gives -1, run 3 gives 3.
            if (++runs == 2) throw std::runtime_error("backend gone");
            return runs;
        },
        -1);
    std::vector<int> got;
    for (int i = 0; i < 3; ++i) check.Get([&](const int& r) { got.push_back(r); });
    EXPECT_EQ(got, (std::vector<int>{1, -1, 3}));
}
