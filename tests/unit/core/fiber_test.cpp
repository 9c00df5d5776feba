/*
 * Exercises fibers that park without holding up their event loop: wakes from another thread,
 * time-outs, fiber-local values, socket waits and a wait list. A test body runs on a fiber through
 * OnFiber, or through StartFiber on an io_context where two fibers have to interleave. Other
 * threads and the far end of a socket pair provide the events that end a wait. Bounds of whole
 * seconds only limit a failing run, while those in milliseconds are meant to expire.
 */
#include "platform/core/fiber.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/on_fiber.hpp"
#include "platform/core/socket_wait.hpp"

using namespace std::chrono_literals;
using zv::core::FiberClock;

namespace {

// A connected pair of sockets, closed at the end.
struct SocketPair {
    // If socketpair fails these stay -1, and closing -1 merely returns an error instead of hitting
    // another descriptor.
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~SocketPair() {
        ::close(fd[0]);
        ::close(fd[1]);
    }
};

}  // namespace

TEST(Fiber, AWakeFromAnotherThreadResumesTheFiberOnItsLoopAndATimeOutGivesZero) {
    const auto loopThread = std::this_thread::get_id();
    testsupport::OnFiber([&] {
        // Declared outside the callback because a jthread joins when destroyed: as a local of the
        // callback it would finish both wakes before the callback returned.
        std::jthread waker;
        const int why = zv::core::Park([&](const zv::core::Wake& wake) {
            waker = std::jthread([wake] {
                wake(7);
                wake(9);  // spent: the first one counts
            });
        });
        EXPECT_EQ(why, 7);
        EXPECT_EQ(std::this_thread::get_id(), loopThread);
        const auto start = FiberClock::now();
        // Nobody calls this wake, so only the deadline, an absolute time, can end the park.
        EXPECT_EQ(zv::core::Park([](const zv::core::Wake&) {}, start + 30ms), 0);
        EXPECT_GE(FiberClock::now() - start, 30ms);
    });
}

TEST(Fiber, AParkedFiberLeavesItsLoopToOthersAndEachKeepsItsOwnLocals) {
    static const zv::core::FiberLocal<int> mine{0};
    boost::asio::io_context loop;
    // Keeps run() from returning early. The second fiber to end resets it, and the plain counter
    // is enough because both fibers run on the one thread inside run().
    auto busy = boost::asio::make_work_guard(loop);
    SocketPair frozen;  // a backend that never answers
    std::vector<std::string> order;
    int ended = 0;
    boost::asio::post(loop, [&] {
        // This fiber runs first and parks for 200 ms, the second sleeps 10 ms and records itself
        // in between. A wait that blocked the thread would put "timed out" ahead of "other
        // served".
        zv::core::StartFiber(loop, [&] {
            mine.Set(1);
            zv::core::SocketWait wait(frozen.fd[0]);
            order.push_back("waiting");
            EXPECT_EQ(wait.Wait(true, false, FiberClock::now() + 200ms),
                      zv::core::SocketWait::kTimedOut);
            order.push_back("timed out");
            EXPECT_EQ(mine.Get(), 1);
            if (++ended == 2) busy.reset();
        });
        zv::core::StartFiber(loop, [&] {
            EXPECT_EQ(mine.Get(), 0);  // a new fiber starts from the initial value
            mine.Set(2);
            zv::core::SleepFor(10ms);
            order.push_back("other served");
            EXPECT_EQ(mine.Get(), 2);
            if (++ended == 2) busy.reset();
        });
    });
    loop.run();
    EXPECT_EQ(order, (std::vector<std::string>{"waiting", "other served", "timed out"}));
    EXPECT_EQ(mine.Get(), 0);  // the thread's own value was never touched
    EXPECT_EQ(zv::core::FibersAlive(), 0u);
}

TEST(Fiber, ASocketWaitEndsWhenTheSocketIsReadyOnAFiberAndOnAThread) {
    SocketPair pair;
    // Nothing reads this byte until the fiber does, so it satisfies the wait on the thread and the
    // fiber's first wait too.
    ASSERT_EQ(::write(pair.fd[1], "x", 1), 1);
    zv::core::SocketWait onThread(pair.fd[0]);
    EXPECT_EQ(onThread.Wait(true, false, FiberClock::now() + 5s), zv::core::SocketWait::kReadable);
    EXPECT_EQ(onThread.Wait(false, true, FiberClock::now() + 5s), zv::core::SocketWait::kWritable);
    testsupport::OnFiber([&] {
        zv::core::SocketWait wait(pair.fd[0]);
        EXPECT_EQ(wait.Wait(true, false, FiberClock::now() + 5s), zv::core::SocketWait::kReadable);
        char c = 0;
        // Empties the socket, so the next wait has to last until the writer sends its byte.
        ASSERT_EQ(::read(pair.fd[0], &c, 1), 1);
        std::jthread writer([&] {
            std::this_thread::sleep_for(20ms);
            (void)::write(pair.fd[1], "y", 1);
        });
        EXPECT_EQ(wait.Wait(true, false, FiberClock::now() + 5s), zv::core::SocketWait::kReadable);
    });
}

// A library closes its own socket (a failed connect does), and by the time the wait that watched
// it ends, its number may be another socket's: that socket must stay watched by the loop.
TEST(Fiber, AWaitOutlivingItsSocketLeavesTheNextSocketOfItsNumberWatched) {
    testsupport::OnFiber([&] {
        SocketPair first, next;
        // Held by pointer so that it can be ended at a chosen moment, after the new wait has
        // begun.
        auto old = std::make_unique<zv::core::SocketWait>(first.fd[0]);
        EXPECT_EQ(old->Wait(true, false, FiberClock::now() + 10ms),
                  zv::core::SocketWait::kTimedOut);               // the loop watches it now
        ASSERT_EQ(::dup2(next.fd[0], first.fd[0]), first.fd[0]);  // closed, the number reused
        zv::core::SocketWait reused(first.fd[0]);
        EXPECT_EQ(reused.Wait(true, false, FiberClock::now() + 10ms),
                  zv::core::SocketWait::kTimedOut);
        // The order matters: the old wait ends while the new one is watching the same number. Were
        // the number dropped from the loop here, the write below would go unnoticed and the last
        // wait would time out.
        old.reset();
        ASSERT_EQ(::write(next.fd[1], "x", 1), 1);
        EXPECT_EQ(reused.Wait(true, false, FiberClock::now() + 2s),
                  zv::core::SocketWait::kReadable);
    });
}

TEST(Fiber, AWaitListWakesFibersAndThreadsInTurnAndTimesOut) {
    std::mutex mu;
    zv::core::WaitList list;
    bool ready = false;
    // Declared after mu, list and ready, so it is joined before they are destroyed.
    std::jthread thread([&] {
        std::unique_lock lock(mu);
        while (!ready) ASSERT_TRUE(list.WaitUntil(lock, FiberClock::now() + 10s));
    });
    testsupport::OnFiber([&] {
        std::unique_lock lock(mu);
        EXPECT_FALSE(list.WaitUntil(lock, FiberClock::now() + 20ms));
        // The notifier needs mu to set ready, and the fiber gives it up only inside WaitUntil, so
        // the notification cannot slip in between the fiber's test of ready and its wait.
        std::jthread notifier([&] {
            std::this_thread::sleep_for(20ms);
            std::lock_guard g(mu);
            ready = true;
            list.NotifyAll();
        });
        while (!ready) EXPECT_TRUE(list.WaitUntil(lock, FiberClock::now() + 10s));
    });
}
