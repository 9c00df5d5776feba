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
                                      bool* quietLoss) {
    auto start = std::chrono::steady_clock::now();
    auto r = conn.Run(sql, args, out);
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (!r && quietLoss != nullptr && conn.broken() && !conn.timedOut()) {
        *quietLoss = true;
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

Database::Database(Key, ConnectOptions connect, PoolOptions pool, SqlLogger logger)
    : connect_(std::move(connect)),
      logger_(std::move(logger)),
      pool_(pool),
      reaper_(std::chrono::seconds(5), [this] { DropDeadIdle(); }) {}

Database::~Database() = default;

Result<std::shared_ptr<Database>> Database::Open(ConnectOptions connect, PoolOptions pool,
                                                 SqlLogger logger) {
    auto first = Connection::Open(connect);
    if (!first) return first.error();
    if (!first.value()->Ping()) return Error("driver: bad connection");
    auto db = std::make_shared<Database>(Key{}, std::move(connect), pool, std::move(logger));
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
    cv_.notify_all();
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
    cv_.notify_all();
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
    if (before != idle_.size()) cv_.notify_all();
}

Result<Database::Lease> Database::Acquire(bool forRead) {
    std::unique_lock lock(mu_);
    const auto deadline =
        std::chrono::steady_clock::now() + zv::core::RequestDeadline::Cap(pool_.waitTimeout);
    while (true) {
        if (closed_) return Error("sql: database is closed");
        while (!idle_.empty()) {
            std::unique_ptr<Connection> c = std::move(idle_.back());
            idle_.pop_back();
            lock.unlock();
            bool stale = std::chrono::steady_clock::now() - c->lastUsed() > pool_.validateAfter;
            if ((forRead || !c->IdleDead()) && (!stale || c->Ping())) {
                return Lease(shared_from_this(), std::move(c));
            }
            c.reset();
            lock.lock();
            --open_;
            cv_.notify_one();
        }
        if (pool_.maxOpen <= 0 || open_ < pool_.maxOpen) {
            ++open_;
            lock.unlock();
            auto c = Connection::Open(connect_);
            if (!c) {
                lock.lock();
                ++stats_.errors;
                --open_;
                cv_.notify_one();
                return c.error();
            }
            return Lease(shared_from_this(), std::move(c.value()));
        }
        ++stats_.waits;
        if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
            pool_.maxOpen > 0 && open_ >= pool_.maxOpen) {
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
    cv_.notify_one();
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
    // timeout) is tried once more on a fresh connection; writes are never repeated.
    bool retry = IsRead(sql);
    while (true) {
        auto lease = Acquire(retry);
        if (!lease) {
            logger_.Trace(loc, std::chrono::nanoseconds(0), std::nullopt, sql, args,
                          &lease.error().what());
            return lease.error();
        }
        bool lost = false;
        auto r =
            RunTraced(*lease.value(), sql, args, out, notFoundFails, loc, retry ? &lost : nullptr);
        if (!lost) return r;
        retry = false;
        if (out != nullptr) *out = Rows{};
    }
}

Result<Tx> Database::Begin(Loc loc) {
    auto lease = Acquire();
    if (!lease) return lease.error();
    if (auto st = lease.value()->Simple("START TRANSACTION"); !st.ok()) {
        logger_.Error("begin transaction: " + st.error().what(), loc);
        return st.error();
    }
    return Tx(std::move(lease.value()), &logger_);
}

Status Database::Transaction(const std::function<Status(Session&)>& fn, Loc loc) {
    auto tx = Begin(loc);
    if (!tx) return tx.error();
    if (auto st = fn(tx.value()); !st.ok()) return st;  // rolled back by the destructor
    return tx.value().Commit();
}

void Database::Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    open_ -= static_cast<int>(idle_.size());
    idle_.clear();
    cv_.notify_all();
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
