#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <string>
#include <vector>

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

// A connection given back goes to the borrower that waited for it, not to one that asks after
// it: here the fiber that gave it back and wants it again at once, with no patience allowed.
TEST_F(Pool, AWaiterIsNotOvertaken) {
    auto db =
        zv::db::Database::Open(dbtest::Options(schema_),
                               {.maxIdle = 1, .maxOpen = 1, .patience = {}}, zv::db::SqlLogger());
    ASSERT_TRUE(db) << db.error().what();
    boost::asio::io_context loop;
    std::vector<std::string> order;
    auto run = [&](std::string name, std::string_view sql) {
        ASSERT_TRUE(db.value()->Exec(sql)) << name;
        order.push_back(std::move(name));
    };
    boost::asio::post(loop, [&] {
        zv::core::StartFiber(loop, [&] {
            run("holder", "DO SLEEP(0.05)");  // the waiter lines up meanwhile
            run("holder again", "DO 1");
        });
    });
    boost::asio::post(loop, [&] { zv::core::StartFiber(loop, [&] { run("waiter", "DO 1"); }); });
    loop.run();
    EXPECT_EQ(order, (std::vector<std::string>{"holder", "waiter", "holder again"}));
}

}  // namespace
