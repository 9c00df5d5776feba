#include "platform/db/database.hpp"

#include <strings.h>

#include "platform/core/request_deadline.hpp"

namespace zv::db {

namespace {

bool IsRead(std::string_view sql) {
    return sql.size() >= 6 && strncasecmp(sql.data(), "SELECT", 6) == 0;
}

}  // namespace

Result<Rows> Session::Query(std::string_view sql, const Args& args, Loc loc) {
    Rows rows;
    auto r = DoRun(sql, args, &rows, false, loc);
    if (!r) return r.error();
    return rows;
}

Result<Rows> Session::QueryFirst(std::string_view sql, const Args& args, Loc loc) {
    Rows rows;
    auto r = DoRun(sql, args, &rows, true, loc);
    if (!r) return r.error();
    return rows;
}

Result<ExecResult> Session::RunTraced(Connection& conn, std::string_view sql, const Args& args,
                                      Rows* out, bool notFoundFails, const Loc& loc,
                                      RetryIf* retry) {
    auto start = std::chrono::steady_clock::now();
    auto r = conn.Run(sql, args, out);
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (!r && retry != nullptr && !conn.timedOut() &&
        (retry->severalNodes ? RetryStatement(conn.lastErrno(), retry->read)
                             : retry->read && conn.broken())) {
        retry->taken = true;
        return r;
    }
    if (!r) {
        logger().Trace(loc, elapsed, std::nullopt, sql, args, &r.error().what());
        return r;
    }
    if (notFoundFails && out != nullptr && out->rows.empty()) {
        static const std::string notFound(kRecordNotFound);
        logger().Trace(loc, elapsed, 0, sql, args, &notFound);
        return Error(notFound);
    }
    logger().Trace(loc, elapsed, r.value().affected, sql, args, nullptr);
    return r;
}

// ---- Database ----

Database::Database(Key, ConnectOptions connect, PoolOptions pool, SqlLogger logger,
                   std::vector<Node> failover)
    : nodes_(std::move(connect), std::move(failover)),
      logger_(std::move(logger)),
      pool_(pool),
      reaper_(std::chrono::seconds(5), [this] { DropDeadIdle(); }) {}

Database::~Database() = default;

Result<std::shared_ptr<Database>> Database::Open(ConnectOptions connect, PoolOptions pool,
                                                 SqlLogger logger, std::vector<Node> failover) {
    auto db = std::make_shared<Database>(Key{}, std::move(connect), pool, std::move(logger),
                                         std::move(failover));
    auto first = db->nodes_.Open();
    if (!first) return first.error();
    if (!first.value()->Ping()) return Error("driver: bad connection");
    db->open_ = 1;
    db->Release(std::move(first.value()));
    return db;
}

void Database::SetMaxIdleConns(int n) {
    std::lock_guard lock(mu_);
    pool_.maxIdle = n;
    size_t keep = n > 0 ? static_cast<size_t>(n) : 0;
    while (idle_.size() > keep) {
        idle_.pop_front();
        --open_;
    }
    cv_.NotifyAll();
}

void Database::SetMaxOpenConns(int n) {
    std::lock_guard lock(mu_);
    pool_.maxOpen = n;
    // Go's rule: the idle limit never exceeds the open limit.
    if (n > 0 && pool_.maxIdle > n) {
        pool_.maxIdle = n;
        while (static_cast<int>(idle_.size()) > n) {
            idle_.pop_front();
            --open_;
        }
    }
    cv_.NotifyAll();
}

void Database::SetWaitTimeout(std::chrono::milliseconds wait) {
    std::lock_guard lock(mu_);
    pool_.waitTimeout = wait;
}

void Database::DropDeadIdle() {
    std::lock_guard lock(mu_);
    const auto before = idle_.size();
    std::erase_if(idle_, [](const std::unique_ptr<Connection>& c) { return c->IdleDead(); });
    open_ -= static_cast<int>(before - idle_.size());
    TrimIdle();  // a surplus left idle after a burst goes too
    if (before != idle_.size()) cv_.NotifyAll();
}

Result<Database::Lease> Database::Acquire(bool forRead, bool fresh) {
    std::unique_lock lock(mu_);
    const auto deadline =
        std::chrono::steady_clock::now() + zv::core::RequestDeadline::Cap(pool_.waitTimeout);
    // A newcomer takes a connection given back before the waiter woken for it (the loop that
    // gave it back often runs it at once), unless a waiter has been in line for longer than
    // `patience`: then newcomers line up too, so that no waiter waits out its deadline.
    bool waited = false;
    while (true) {
        if (closed_) return Error("sql: database is closed");
        const bool myTurn = waited || line_.empty() ||
                            std::chrono::steady_clock::now() - *line_.begin() < pool_.patience;
        while (!fresh && myTurn && !idle_.empty()) {
            // The latest one the running fiber's loop watches already, else the latest: a
            // connection stays with one loop while the load keeps it busy there.
            size_t pick = idle_.size() - 1;
            if (auto* loop = zv::core::FiberLoop()) {
                for (size_t i = idle_.size(); i-- > 0;) {
                    if (idle_[i]->loop() == loop) {
                        pick = i;
                        break;
                    }
                }
            }
            std::unique_ptr<Connection> c = std::move(idle_[pick]);
            idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(pick));
            lock.unlock();
            bool stale = std::chrono::steady_clock::now() - c->lastUsed() > pool_.validateAfter;
            if ((forRead || !c->IdleDead()) && (!stale || c->Ping())) {
                return Lease(shared_from_this(), std::move(c));
            }
            c.reset();
            lock.lock();
            --open_;
            cv_.NotifyOne();
        }
        if (fresh && pool_.maxOpen > 0 && open_ >= pool_.maxOpen && !idle_.empty()) {
            // Room for the new connection: the longest idle one goes.
            std::unique_ptr<Connection> old = std::move(idle_.front());
            idle_.pop_front();
            --open_;
            lock.unlock();
            old.reset();
            lock.lock();
            continue;
        }
        const bool room = pool_.maxOpen <= 0 || open_ < pool_.maxOpen;
        // A few openings at once; at its deadline a borrower opens its own, as it would have at
        // once.
        const bool mayOpen =
            opening_ < pool_.openingAtOnce || std::chrono::steady_clock::now() >= deadline;
        if (room && (fresh || (myTurn && mayOpen))) {
            ++open_;
            ++opening_;
            lock.unlock();
            auto c = nodes_.Open();
            lock.lock();
            --opening_;
            cv_.NotifyOne();
            if (!c) {
                ++stats_.errors;
                --open_;
                return c.error();
            }
            lock.unlock();
            return Lease(shared_from_this(), std::move(c.value()));
        }
        ++stats_.waits;
        const auto inLine = line_.insert(std::chrono::steady_clock::now());
        const bool woken = cv_.WaitUntil(lock, deadline);
        line_.erase(inLine);
        waited = true;
        if (!woken && idle_.empty() && pool_.maxOpen > 0 && open_ >= pool_.maxOpen) {
            ++stats_.waitTimeouts;
            return Error("sql: no free connection within " +
                         std::to_string(pool_.waitTimeout.count()) + " ms");
        }
    }
}

zv::core::PoolStats Database::PoolUsage() const {
    std::lock_guard lock(mu_);
    zv::core::PoolStats s = stats_;
    s.open = open_;
    s.idle = static_cast<int64_t>(idle_.size());
    return s;
}

void Database::Release(std::unique_ptr<Connection> conn) {
    std::lock_guard lock(mu_);
    if (!closed_ && !conn->broken() && pool_.maxIdle > 0) {
        idle_.push_back(std::move(conn));
        TrimIdle();
    } else {
        conn.reset();
        --open_;
    }
    cv_.NotifyOne();
}

void Database::TrimIdle() {
    const auto now = std::chrono::steady_clock::now();
    while (static_cast<int>(idle_.size()) > pool_.maxIdle &&
           now - idle_.front()->lastUsed() >= pool_.surplusLinger) {
        idle_.pop_front();
        --open_;
    }
}

Database::Lease& Database::Lease::operator=(Lease&& o) noexcept {
    if (this != &o) {
        Return();
        db_ = std::move(o.db_);
        conn_ = std::move(o.conn_);
    }
    return *this;
}

Database::Lease::~Lease() {
    Return();
}

void Database::Lease::Return() {
    if (db_ && conn_) db_->Release(std::move(conn_));
    db_.reset();
}

Result<ExecResult> Database::DoRun(std::string_view sql, const Args& args, Rows* out,
                                   bool notFoundFails, const Loc& loc) {
    // A read that failed because its pooled connection had died (server restart, idle
    // timeout) is tried once more on a fresh connection. With several nodes, so is a statement
    // the server cannot have run (RetryStatement); other writes are never repeated.
    const bool read = IsRead(sql);
    bool again = read || nodes_.several();
    while (true) {
        // The second try goes to a new connection when there are several nodes: pooled ones
        // may be on the node that just failed.
        auto lease = again ? Acquire(read) : Acquire(false, nodes_.several());
        if (!lease) {
            logger_.Trace(loc, std::chrono::nanoseconds(0), std::nullopt, sql, args,
                          &lease.error().what());
            return lease.error();
        }
        RetryIf retry{read, nodes_.several()};
        auto r =
            RunTraced(*lease.value(), sql, args, out, notFoundFails, loc, again ? &retry : nullptr);
        if (!retry.taken) return r;
        Forget(*lease.value());
        again = false;
        if (out != nullptr) *out = Rows{};
    }
}

bool Database::Ping(std::string* node) {
    for (int attempt = nodes_.several() ? 2 : 1; attempt > 0; --attempt) {
        auto lease = attempt == 1 && nodes_.several() ? Acquire(false, true) : Acquire(true);
        if (!lease) return false;
        Connection& conn = *lease.value();
        if (conn.Ping()) {
            auto ready = nodes_.several() ? nodes_.Ready(conn) : Result<bool>(true);
            if (ready && ready.value()) {
                if (node != nullptr) *node = nodes_.NameOf(conn.node());
                return true;
            }
        }
        Forget(conn);
    }
    return false;
}

void Database::Forget(Connection& conn) {
    if (!nodes_.several()) return;
    conn.markBroken();
    nodes_.MarkDown(conn);
}

Result<Tx> Database::Begin(Loc loc) {
    return BeginOn(loc, false);
}

Result<Tx> Database::BeginOn(const Loc& loc, bool fresh) {
    // With several nodes, a start that the node refused or never received is tried once more
    // on a new connection: nothing has run yet.
    for (bool again = nodes_.several();; again = false, fresh = true) {
        auto lease = Acquire(false, fresh);
        if (!lease) return lease.error();
        auto st = lease.value()->Simple("START TRANSACTION");
        if (st.ok()) return Tx(std::move(lease.value()), &logger_);
        if (again && !lease.value()->timedOut() &&
            RetryTransaction(lease.value()->lastErrno(), false)) {
            Forget(*lease.value());
            continue;
        }
        logger_.Error("begin transaction: " + st.error().what(), loc);
        return st.error();
    }
}

Status Database::TransactionOnce(const std::function<Status(Session&)>& fn, const Loc& loc,
                                 bool fresh, unsigned& code, bool& atCommit) {
    auto tx = BeginOn(loc, fresh);
    if (!tx) return tx.error();
    Connection& conn = *tx.value().lease_;
    auto st = fn(tx.value());  // rolled back by the destructor when it fails
    if (st.ok()) {
        st = tx.value().Commit();
        atCommit = true;
    }
    if (!st.ok() && !conn.timedOut()) {
        code = conn.lastErrno();
        if (RetryTransaction(code, atCommit) && code != code::kDeadlock) Forget(conn);
    }
    return st;
}

Status Database::Transaction(const std::function<Status(Session&)>& fn, Loc loc) {
    // With several nodes, a transaction that a certification conflict or a lost node undid
    // (RetryTransaction) is run once more as a whole on a fresh connection.
    unsigned code = 0;
    bool atCommit = false;
    auto st = TransactionOnce(fn, loc, false, code, atCommit);
    if (st.ok() || !nodes_.several() || !RetryTransaction(code, atCommit)) return st;
    logger_.Warn("transaction run again after: " + st.error().what(), loc);
    code = 0;
    atCommit = false;
    return TransactionOnce(fn, loc, true, code, atCommit);
}

void Database::Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    open_ -= static_cast<int>(idle_.size());
    idle_.clear();
    cv_.NotifyAll();
}

Database::Stats Database::stats() const {
    std::lock_guard lock(mu_);
    return Stats{open_, static_cast<int>(idle_.size())};
}

// ---- Tx ----

Tx::~Tx() {
    if (!done_ && lease_) (void)Rollback();
}

Status Tx::Commit() {
    if (done_) return Error("sql: transaction has already been committed or rolled back");
    done_ = true;
    return lease_->Commit();
}

Status Tx::Rollback() {
    if (done_) return Error("sql: transaction has already been committed or rolled back");
    done_ = true;
    auto st = lease_->Rollback();
    if (!st.ok()) lease_->markBroken();  // never reuse a connection in an unknown state
    return st;
}

Status Tx::Transaction(const std::function<Status(Session&)>& fn, Loc) {
    return fn(*this);
}

Result<ExecResult> Tx::DoRun(std::string_view sql, const Args& args, Rows* out, bool notFoundFails,
                             const Loc& loc) {
    if (done_) return Error("sql: transaction has already been committed or rolled back");
    return RunTraced(*lease_, sql, args, out, notFoundFails, loc);
}

}  // namespace zv::db
