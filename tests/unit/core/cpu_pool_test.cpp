#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <thread>
#include <utility>

#include "../support/eventually.hpp"
#include "../support/on_fiber.hpp"
#include "platform/core/bounded_pool.hpp"
#include "platform/core/cpu_pool.hpp"

using zv::core::BoundedPool;

namespace {

// The thread that work handed to the pool from a fiber ran on, or the failure it met.
std::thread::id ThreadOfWork() {
    return testsupport::OnFiber(
        [] { return zv::core::RunOnCpuPool([] { return std::this_thread::get_id(); }); });
}

// Holds every thread of a pool until released (at the latest when it goes, so that a failed
// check does not leave the pool waiting for ever).
struct Blockers {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    bool released = false;

    ~Blockers() { Release(); }
    void Release() {
        if (!std::exchange(released, true)) release.set_value();
    }

    void Hold(BoundedPool& pool, int threads) {
        std::latch started(threads);
        for (int i = 0; i < threads; ++i) {
            ASSERT_TRUE(pool.TryPost([&started, gate = gate] {
                started.count_down();
                gate.wait();
            }));
        }
        started.wait();
    }
};

}  // namespace

TEST(CpuPool, WorkRunsOnAPoolThreadAndWithoutAPoolWhereItIsAsked) {
    EXPECT_EQ(ThreadOfWork(), std::this_thread::get_id());
    {
        BoundedPool pool(1, 4);
        zv::core::UseCpuPool(pool);
        const auto on = ThreadOfWork();
        EXPECT_NE(on, std::this_thread::get_id());
        std::promise<std::thread::id> poolThread;
        ASSERT_TRUE(pool.TryPost([&] { poolThread.set_value(std::this_thread::get_id()); }));
        EXPECT_EQ(on, poolThread.get_future().get());
        // Outside a fiber the work runs where it is asked for, pool or not.
        EXPECT_EQ(zv::core::RunOnCpuPool([] { return std::this_thread::get_id(); }),
                  std::this_thread::get_id());
        zv::core::DropCpuPool(pool);
    }
    EXPECT_EQ(ThreadOfWork(), std::this_thread::get_id());
}

TEST(CpuPool, AFullPoolRefusesAtOnceAndTakesWorkAgainOnceFree) {
    Blockers blockers;
    BoundedPool pool(1, 1);  // goes first, once the blockers are released
    zv::core::UseCpuPool(pool);
    blockers.Hold(pool, 1);
    ASSERT_TRUE(pool.TryPost([] {}));  // the queue's one place taken
    EXPECT_THROW(ThreadOfWork(), zv::core::CpuPoolFull);
    blockers.Release();
    EXPECT_TRUE(testsupport::Eventually([] {
        try {
            return ThreadOfWork() != std::this_thread::get_id();
        } catch (const zv::core::CpuPoolFull&) {
            return false;  // the queued task not yet taken
        }
    }));
    zv::core::DropCpuPool(pool);
}

TEST(CpuPool, DroppingAnotherPoolKeepsTheOneInUse) {
    BoundedPool used(1, 1), other(1, 1);
    zv::core::UseCpuPool(used);
    zv::core::DropCpuPool(other);
    EXPECT_NE(ThreadOfWork(), std::this_thread::get_id());
    zv::core::DropCpuPool(used);
}
