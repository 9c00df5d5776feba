#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "mysql_test_db.hpp"
#include "platform/core/fiber.hpp"

namespace {

class Pool : public dbtest::MysqlSuite {};

// Statements started together on one loop, as a burst of requests runs, share the connections
// opened first (a few at a time) instead of each opening its own.
TEST_F(Pool, ABurstIsServedByAFewConnections) {
    constexpr int kStatements = 40;
    auto db = zv::db::Database::Open(dbtest::Options(schema_), {.maxIdle = 100, .maxOpen = 100},
                                     zv::db::SqlLogger());
    ASSERT_TRUE(db) << db.error().what();
    boost::asio::io_context loop;
    auto busy = boost::asio::make_work_guard(loop);
    int done = 0;
    int failed = 0;
    for (int i = 0; i < kStatements; ++i) {
        boost::asio::post(loop, [&] {
            zv::core::StartFiber(loop, [&] {
                auto r = db.value()->Exec("DO SLEEP(0.001)");
                ++(r ? done : failed);
                if (done + failed == kStatements) busy.reset();
            });
        });
    }
    loop.run();
    EXPECT_EQ(done, kStatements);
    EXPECT_EQ(failed, 0);
    const auto usage = db.value()->PoolUsage();
    EXPECT_LE(usage.open, kStatements / 2) << "connections opened for " << kStatements;
    EXPECT_GT(usage.waits, 0);
}

}  // namespace
