#pragma once
// The connection pool and the two ways to run statements: on the pool (each statement on a
// connection of its own, autocommitted) or inside a transaction (one connection, RAII rollback).
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include "platform/core/source_location.hpp"

#include "platform/core/fiber.hpp"
#include "platform/core/pool_stats.hpp"
#include "platform/core/result.hpp"
#include "platform/core/ticker.hpp"
#include "platform/db/connection.hpp"
#include "platform/db/failover.hpp"
#include "platform/db/sql_log.hpp"
#include "platform/db/value.hpp"

namespace zv::db {

using Loc = zv::SourceLocation;

// The error text of a lookup that finds no row.
inline constexpr std::string_view kRecordNotFound = "record not found";
inline bool IsNotFound(const Error& e) {
    return e.what() == kRecordNotFound;
}

// Something that runs statements: the pool or a transaction.
class Session {
  public:
    virtual ~Session() = default;

    Result<ExecResult> Exec(std::string_view sql, const Args& args = {}, Loc loc = Loc::current()) {
        return DoRun(sql, args, nullptr, false, loc);
    }
    Result<Rows> Query(std::string_view sql, const Args& args = {}, Loc loc = Loc::current());
    // As Query; no row is logged and returned as the error "record not found".
    Result<Rows> QueryFirst(std::string_view sql, const Args& args = {}, Loc loc = Loc::current());

    // Runs fn inside a transaction: a new one on the pool, the same one inside a transaction.
    // Commits when fn succeeds, rolls back otherwise.
    virtual Status Transaction(const std::function<Status(Session&)>& fn,
                               Loc loc = Loc::current()) = 0;
    virtual bool inTransaction() const = 0;
    virtual const SqlLogger& logger() const = 0;

  protected:
    virtual Result<ExecResult> DoRun(std::string_view sql, const Args& args, Rows* out,
                                     bool notFoundFails, const Loc& loc) = 0;
    // Failures the caller runs again itself: returned unlogged, and taken set.
    struct RetryIf {
        bool read = false;
        bool severalNodes = false;  // else only a read on a lost connection
        bool taken = false;
    };
    // Runs on the given connection, timing and logging the statement.
    Result<ExecResult> RunTraced(Connection& conn, std::string_view sql, const Args& args,
                                 Rows* out, bool notFoundFails, const Loc& loc,
                                 RetryIf* retry = nullptr);
};

struct PoolOptions {
    int maxIdle = 2;  // 0 or less: no idle connection is kept
    int maxOpen = 0;  // 0 or less: no upper bound
    // An idle connection unused for longer than this is pinged before it is handed out.
    std::chrono::seconds validateAfter{5};
    // Longest wait for a connection when maxOpen are in use; the statement then fails.
    std::chrono::milliseconds waitTimeout{5000};
    // Connections beyond maxIdle stay idle while they are used now and then: one unused for
    // this long is closed at the next release. Under steady concurrency above the idle limit,
    // connections are then not opened and closed for every statement.
    std::chrono::milliseconds surplusLinger{5000};
    // At most this many connections are being opened at once; another borrower waits for one
    // to come back or an opening to end. A burst of requests is then served by the connections
    // it has (a statement takes far less than a handshake) rather than opening one for each.
    int openingAtOnce = 2;
    // Longest a waiter waits in line before newcomers stop taking connections ahead of it.
    std::chrono::milliseconds patience{50};
};

class Tx;

class Database : public Session, public std::enable_shared_from_this<Database> {
  public:
    // Opens the pool and verifies the server with a first connection (kept idle). failover:
    // further nodes after connect's host, in order.
    static Result<std::shared_ptr<Database>> Open(ConnectOptions connect, PoolOptions pool,
                                                  SqlLogger logger,
                                                  std::vector<Node> failover = {});
    ~Database() override;

    void SetMaxIdleConns(int n);
    void SetMaxOpenConns(int n);
    void SetWaitTimeout(std::chrono::milliseconds wait);
    zv::core::PoolStats PoolUsage() const;

    // A connection on loan; it goes back to the pool (or is closed) when the lease ends.
    class Lease {
      public:
        Lease() = default;
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&& o) noexcept;
        ~Lease();
        Connection& operator*() const { return *conn_; }
        Connection* operator->() const { return conn_.get(); }
        explicit operator bool() const { return conn_ != nullptr; }

      private:
        friend class Database;
        Lease(std::shared_ptr<Database> db, std::unique_ptr<Connection> c)
            : db_(std::move(db)), conn_(std::move(c)) {}
        void Return();
        std::shared_ptr<Database> db_;
        std::unique_ptr<Connection> conn_;
    };

    // forRead: a read that is repeated on a fresh connection when its pooled one turns out dead,
    // so the pooled one is handed out without a check of its socket first. fresh: a new
    // connection, never a pooled one (a second try after its node failed).
    Result<Lease> Acquire(bool forRead = false, bool fresh = false);
    Result<Tx> Begin(Loc loc = Loc::current());

    Status Transaction(const std::function<Status(Session&)>& fn,
                       Loc loc = Loc::current()) override;
    bool inTransaction() const override { return false; }
    const SqlLogger& logger() const override { return logger_; }

    // Closes the idle connections; connections on loan are closed when they come back.
    void Close();

    // Whether the database answers: a pooled connection's ping and, with several nodes, its
    // node ready (else once more on a fresh connection, which goes to a ready node). node: the
    // host:port that answered.
    bool Ping(std::string* node = nullptr);

    // Where new connections go.
    const NodeSet& nodes() const { return nodes_; }

    struct Stats {
        int open = 0;
        int idle = 0;
    };
    Stats stats() const;

  protected:
    Result<ExecResult> DoRun(std::string_view sql, const Args& args, Rows* out, bool notFoundFails,
                             const Loc& loc) override;

  private:
    struct Key {
        explicit Key() = default;
    };

  public:
    // Use Open; the key keeps construction inside it.
    Database(Key, ConnectOptions connect, PoolOptions pool, SqlLogger logger,
             std::vector<Node> failover);

  private:
    void Release(std::unique_ptr<Connection> conn);
    // Closes idle connections their server has given up, so none lingers half-closed, and the
    // surplus beyond maxIdle once it has lingered.
    void DropDeadIdle();
    // Closes idle connections beyond maxIdle that outlived surplusLinger (mu_ held).
    void TrimIdle();
    // One run of fn in a transaction (on a new connection when fresh); code and atCommit tell
    // where it failed.
    Status TransactionOnce(const std::function<Status(Session&)>& fn, const Loc& loc, bool fresh,
                           unsigned& code, bool& atCommit);
    Result<Tx> BeginOn(const Loc& loc, bool fresh);
    // The node of a connection that failed this way is passed over for a while.
    void Forget(Connection& conn);

    NodeSet nodes_;
    SqlLogger logger_;
    mutable std::mutex mu_;
    zv::core::WaitList cv_;  // fibers and threads
    PoolOptions pool_;
    std::deque<std::unique_ptr<Connection>> idle_;
    int open_ = 0;
    int opening_ = 0;  // of open_, those still connecting
    // When each borrower waiting in line (or woken and not yet back) began to wait.
    std::multiset<std::chrono::steady_clock::time_point> line_;
    zv::core::PoolStats stats_;  // counters only; open and idle come from the fields above
    bool closed_ = false;
    zv::core::Ticking reaper_;  // last: stopped before the rest goes
};

// A transaction on one connection; rolled back when it ends without Commit.
class Tx : public Session {
  public:
    Tx(Tx&&) noexcept = default;
    ~Tx() override;

    Status Commit();
    Status Rollback();

    Status Transaction(const std::function<Status(Session&)>& fn,
                       Loc loc = Loc::current()) override;
    bool inTransaction() const override { return true; }
    const SqlLogger& logger() const override { return *logger_; }

  protected:
    Result<ExecResult> DoRun(std::string_view sql, const Args& args, Rows* out, bool notFoundFails,
                             const Loc& loc) override;

  private:
    friend class Database;
    Tx(Database::Lease lease, const SqlLogger* logger)
        : lease_(std::move(lease)), logger_(logger) {}
    Database::Lease lease_;
    const SqlLogger* logger_;
    bool done_ = false;
};

}  // namespace zv::db
