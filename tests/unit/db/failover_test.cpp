// Several database nodes: which failures are run again, when a node counts as
// ready, and (against the test MariaDB) a first node that refuses connections and a transaction
// that a deadlock undid.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "mysql_test_db.hpp"
#include "platform/db/failover.hpp"

namespace {

using zv::db::Node;
using zv::db::NodeReady;
using zv::db::RetryStatement;
using zv::db::RetryTransaction;
namespace code = zv::db::code;

// What each failure means for a statement (read or write) and a transaction (before or at
// COMMIT).
TEST(FailoverHosts, RetryDecisionsFollowWhetherTheServerCouldHaveRunIt) {
    struct Case {
        unsigned code;
        bool read, write, txBefore, txAtCommit;
    };
    const Case cases[] = {
        // never reached the server, or refused unrun: everything once more
        {code::kServerGone, true, true, true, true},
        {code::kNotReady, true, true, true, true},
        // lost while waiting for the answer: it may have run
        {code::kServerLost, true, false, true, false},
        {code::kServerLostExtended, true, false, true, false},
        {code::kConnectionKilled, true, false, true, false},
        {code::kOutOfSync, true, false, true, false},
        // a certification conflict undid the whole transaction; a lone statement is not retried
        {code::kDeadlock, false, false, true, true},
        // answers of a working server
        {1062, false, false, false, false},  // duplicate entry
        {1205, false, false, false, false},  // lock wait time-out
        {1146, false, false, false, false},  // no such table
        {0, false, false, false, false},     // an application's own failure
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RetryStatement(c.code, true), c.read) << c.code;
        EXPECT_EQ(RetryStatement(c.code, false), c.write) << c.code;
        EXPECT_EQ(RetryTransaction(c.code, false), c.txBefore) << c.code;
        EXPECT_EQ(RetryTransaction(c.code, true), c.txAtCommit) << c.code;
    }
}

TEST(FailoverHosts, ReadyOnlyWhenSyncedOrNotGalera) {
    using S = std::vector<std::pair<std::string, std::string>>;
    const std::vector<std::pair<S, bool>> cases = {
        {{}, true},                                             // built without Galera
        {{{"WSREP_ON", "OFF"}, {"WSREP_READY", "OFF"}}, true},  // built with it, not running it
        {{{"WSREP_ON", "ON"}, {"WSREP_READY", "ON"}, {"WSREP_LOCAL_STATE_COMMENT", "Synced"}},
         true},
        {{{"WSREP_ON", "ON"}, {"WSREP_READY", "OFF"}, {"WSREP_LOCAL_STATE_COMMENT", "Synced"}},
         false},
        {{{"WSREP_ON", "ON"}}, false},
        {{{"WSREP_READY", "ON"}, {"WSREP_LOCAL_STATE_COMMENT", "Synced"}}, true},
        {{{"wsrep_ready", "ON"}, {"wsrep_local_state_comment", "Synced"}}, true},
        {{{"WSREP_READY", "OFF"}, {"WSREP_LOCAL_STATE_COMMENT", "Synced"}}, false},
        {{{"WSREP_READY", "ON"}, {"WSREP_LOCAL_STATE_COMMENT", "Donor/Desynced"}}, false},
        {{{"WSREP_READY", "ON"}, {"WSREP_LOCAL_STATE_COMMENT", "Joining"}}, false},
        {{{"WSREP_READY", "ON"}}, false},
        {{{"WSREP_LOCAL_STATE_COMMENT", "Initialized"}}, false},
    };
    for (const auto& [status, ready] : cases) {
        EXPECT_EQ(NodeReady(status), ready) << (status.empty() ? "none" : status.back().second);
    }
}

// A loopback port that refuses connections: bound, never listening, held for the test.
class RefusingPort {
  public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

  private:
    int fd_;
    int port_ = 0;
};

class Failover : public dbtest::MysqlSuite {
  protected:
    Node TestServer() const { return Node{"127.0.0.1", std::atoi(dbtest::PortText())}; }
};

TEST_F(Failover, ARefusingFirstNodeIsPassedOver) {
    RefusingPort down;
    ASSERT_NE(down.port(), 0);
    auto first = dbtest::Options(schema_);
    first.port = down.port();
    zv::db::NodeSet nodes(first, {TestServer()});
    ASSERT_TRUE(nodes.several());
    auto conn = nodes.Open();
    ASSERT_TRUE(conn) << conn.error().what();
    EXPECT_EQ(conn.value()->node(), 1u);
    EXPECT_EQ(nodes.Current(), TestServer().Text());
    EXPECT_EQ(nodes.switches(), 1u);
    zv::db::Rows rows;
    ASSERT_TRUE(conn.value()->Run("SELECT 1", {}, &rows));

    // Every node down: the error is the last one tried's.
    RefusingPort alsoDown;
    auto none = dbtest::Options(schema_);
    none.port = alsoDown.port();
    zv::db::NodeSet dead(none, {Node{"127.0.0.1", down.port()}});
    auto failed = dead.Open();
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().what().find("Error 2002"), std::string::npos) << failed.error().what();
}

TEST_F(Failover, ANodeMarkedDownRestsThenGetsNewConnectionsAgain) {
    // Both nodes are the test server; the indexes tell them apart.
    const auto rest = std::chrono::milliseconds(1000);
    zv::db::NodeSet nodes(dbtest::Options(schema_), {TestServer()}, rest);
    auto first = nodes.Open();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.value()->node(), 0u);
    const auto markedAt = std::chrono::steady_clock::now();
    nodes.MarkDown(*first.value());
    auto during = nodes.Open();
    ASSERT_TRUE(during);
    EXPECT_EQ(during.value()->node(), 1u);
    EXPECT_EQ(nodes.switches(), 1u);
    std::this_thread::sleep_until(markedAt + rest);  // the rest itself
    auto after = nodes.Open();
    ASSERT_TRUE(after);
    EXPECT_EQ(after.value()->node(), 0u);
    EXPECT_EQ(nodes.switches(), 2u);
}

TEST_F(Failover, PoolServesThroughTheSecondNode) {
    RefusingPort down;
    auto first = dbtest::Options(schema_);
    first.port = down.port();
    auto db = zv::db::Database::Open(first, {.maxIdle = 2, .maxOpen = 4}, zv::db::SqlLogger(),
                                     {TestServer()});
    ASSERT_TRUE(db) << db.error().what();
    ASSERT_TRUE(db.value()->Exec("CREATE TABLE IF NOT EXISTS served (id INT PRIMARY KEY)"));
    ASSERT_TRUE(db.value()->Exec("INSERT INTO served VALUES (1)"));
    auto rows = db.value()->Query("SELECT id FROM served");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows.value().rows.size(), 1u);
    EXPECT_EQ(db.value()->nodes().Current(), TestServer().Text());
}

// A second try wants a new connection; at the open limit the idle one makes room for it.
TEST_F(Failover, ANewConnectionAtTheOpenLimitTakesTheIdleOnesPlace) {
    auto db = zv::db::Database::Open(dbtest::Options(schema_), {.maxIdle = 1, .maxOpen = 1},
                                     zv::db::SqlLogger(), {TestServer()});
    ASSERT_TRUE(db) << db.error().what();
    ASSERT_EQ(db.value()->stats().idle, 1);
    auto lease = db.value()->Acquire(false, true);
    ASSERT_TRUE(lease) << lease.error().what();
    EXPECT_EQ(db.value()->stats().open, 1);
    EXPECT_EQ(db.value()->stats().idle, 0);
    EXPECT_TRUE(lease.value()->Ping());
}

// Crossing locks with a heavier transaction on another connection: ours, the lighter, is the
// deadlock's victim (1213, as Galera answers a certification conflict).
struct Crossed {
    zv::Status outcome;
    int runs = 0;
    std::string values;  // v of rows 1 and 2 afterwards
};

Crossed CrossLocks(zv::db::Database& d, const zv::db::ConnectOptions& options) {
    Crossed out;
    EXPECT_TRUE(d.Exec("DROP TABLE IF EXISTS pair"));
    EXPECT_TRUE(d.Exec("CREATE TABLE pair (id INT PRIMARY KEY, v INT) ENGINE=InnoDB"));
    EXPECT_TRUE(d.Exec("INSERT INTO pair SELECT seq, 0 FROM seq_1_to_60"));
    auto other = zv::db::Connection::Open(options);
    if (!other) {
        ADD_FAILURE() << other.error().what();
        return out;
    }
    EXPECT_TRUE(other.value()->Simple("START TRANSACTION").ok());
    EXPECT_TRUE(other.value()->Run("UPDATE pair SET v = 7 WHERE id >= 2", {}, nullptr));

    std::atomic<int> runs{0};
    std::latch holdsRowOne(1);
    std::thread tx([&] {
        out.outcome = d.Transaction([&](zv::db::Session& s) -> zv::Status {
            const int run = ++runs;
            if (auto r = s.Exec("UPDATE pair SET v = v + 1 WHERE id = 1"); !r) return r.error();
            if (run == 1) holdsRowOne.count_down();
            if (auto r = s.Exec("UPDATE pair SET v = v + 10 WHERE id = 2"); !r) return r.error();
            return std::nullopt;
        });
    });
    holdsRowOne.wait();
    auto crossed = other.value()->Run("UPDATE pair SET v = 100 WHERE id = 1", {}, nullptr);
    EXPECT_TRUE(crossed) << crossed.error().what();
    EXPECT_TRUE(other.value()->Commit().ok());
    tx.join();
    out.runs = runs.load();
    auto rows = d.Query("SELECT v FROM pair WHERE id IN (1, 2) ORDER BY id");
    EXPECT_TRUE(rows);
    if (rows)
        out.values = rows.value().rows[0][0].asText() + "," + rows.value().rows[1][0].asText();
    return out;
}

// With several nodes, the undone transaction runs again whole and commits on top of the other
// side's rows; with one node nothing changes: the deadlock is the transaction's failure.
TEST_F(Failover, ATransactionUndoneByADeadlockRunsAgainWholeOnlyWithSeveralNodes) {
    struct Case {
        std::vector<Node> failover;  // the same server again stands in for a second node
        bool ok;
        int runs;
        std::string values;
    };
    const Case cases[] = {
        {{TestServer()}, true, 2, "101,17"},
        {{}, false, 1, "100,7"},
    };
    for (const auto& c : cases) {
        auto db = zv::db::Database::Open(dbtest::Options(schema_), {.maxIdle = 2, .maxOpen = 4},
                                         zv::db::SqlLogger(), c.failover);
        ASSERT_TRUE(db) << db.error().what();
        auto crossed = CrossLocks(*db.value(), dbtest::Options(schema_));
        EXPECT_EQ(crossed.outcome.ok(), c.ok)
            << (crossed.outcome.ok() ? "" : crossed.outcome.error().what());
        if (!c.ok) {
            EXPECT_NE(crossed.outcome.error().what().find("Error 1213"), std::string::npos)
                << crossed.outcome.error().what();
        }
        EXPECT_EQ(crossed.runs, c.runs) << c.failover.size();
        EXPECT_EQ(crossed.values, c.values) << c.failover.size();
    }
}

}  // namespace
