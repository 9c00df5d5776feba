/*
 * Runs SQL over one driver connection, turning each non-blocking driver call into a loop of
 * waiting on the socket and resuming. Statements and transaction calls go through Watched, which
 * sets the deadline, lets Drive carry out the driver calls and fails the step if the deadline cut
 * it off. Run prepares or reuses a statement, binds the arguments, executes it and copies the
 * result set into Rows, keeping common statements in a cache owned by the connection. Failures are
 * recorded in lastErrno_, broken_ and timedOut_, which the pool reads to decide on retrying or
 * dropping the connection. Calls must not overlap, since the deadline and these flags are shared
 * by whatever runs.
 */
#include "platform/db/connection.hpp"

#include <sys/socket.h>

#include <algorithm>

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <cstring>
#include <mutex>

#include "platform/core/idle_socket.hpp"
#include "platform/core/request_deadline.hpp"
#include "platform/core/socket_wait.hpp"
#include "platform/db/statement_deadline.hpp"

namespace zv::db {
namespace {

// Reaching this count empties the whole cache rather than evicting single entries; see ~Statement.
constexpr size_t kMaxCachedStatements = 256;

// Returned only where nothing was sent for the call, so the caller can tell it from a statement
// that was cut off while running.
constexpr const char* kNoTimeLeft = "sql: the request's deadline passed before the statement ran";

// The driver's global initialisation is not thread-safe, and connections may be opened from
// several threads at once, so it has to happen exactly once.
std::once_flag libraryOnce;

// Decides whether an error ends the connection: ConnError and StmtError set broken_ on these
// codes, and the pool then closes the connection instead of keeping it. Out-of-sync is included
// although the socket may be alive, because the command order can no longer be relied on.
bool IsConnectionLost(unsigned code) {
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_CONNECTION_ERROR ||
           code == CR_CONN_HOST_ERROR || code == CR_SERVER_LOST_EXTENDED ||
           code == CR_COMMANDS_OUT_OF_SYNC;
}

// A cached statement that no longer fits its tables: the server asks for it to be prepared
// again, or has done so itself and now returns other columns than were bound.
bool Stale(unsigned code) {
    return code == ER_NEED_REPREPARE || code == CR_NEW_STMT_METADATA;
}

// Statements worth keeping prepared: the ones a request runs again and again.
bool Cacheable(std::string_view sql) {
    // Compares only the leading characters, ignoring case: "select id" is cacheable, while "
    // SELECT" with a leading space or "SHOW TABLES" is not and gets prepared and closed on each
    // run.
    auto starts = [&](std::string_view p) {
        return sql.size() >= p.size() && strncasecmp(sql.data(), p.data(), p.size()) == 0;
    };
    return starts("SELECT") || starts("INSERT") || starts("UPDATE") || starts("DELETE");
}

// Storage that MYSQL_BIND points into while a statement runs.
struct ParamBuffers {
    // Each vector has one slot per argument, of which only the one for the argument's type is
    // used, so index i means the same argument everywhere. The object must live until execute has
    // finished.
    std::vector<MYSQL_BIND> binds;
    std::vector<long long> ints;
    std::vector<double> doubles;
    // Not vector<bool>, whose packed elements have no address for the driver to read from.
    std::vector<signed char> bools;
    std::vector<unsigned long> lengths;
};

// Binds the values to the statement's markers; false when the driver refuses them.
bool BindParams(MYSQL_STMT* stmt, const Args& args, ParamBuffers& b) {
    if (args.empty()) return true;
    // All vectors get their full size before any address is taken; growing one inside the loop
    // could move its storage and leave earlier binds dangling.
    b.binds.assign(args.size(), MYSQL_BIND{});
    b.ints.assign(args.size(), 0);
    b.doubles.assign(args.size(), 0);
    b.bools.assign(args.size(), 0);
    b.lengths.assign(args.size(), 0);
    for (size_t i = 0; i < args.size(); ++i) {
        MYSQL_BIND& bind = b.binds[i];
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, Null>) {
                    // A null needs only the type; no buffer is read for it.
                    bind.buffer_type = MYSQL_TYPE_NULL;
                } else if constexpr (std::is_same_v<V, int64_t>) {
                    b.ints[i] = v;
                    bind.buffer_type = MYSQL_TYPE_LONGLONG;
                    bind.buffer = &b.ints[i];
                } else if constexpr (std::is_same_v<V, double>) {
                    b.doubles[i] = v;
                    bind.buffer_type = MYSQL_TYPE_DOUBLE;
                    bind.buffer = &b.doubles[i];
                } else if constexpr (std::is_same_v<V, bool>) {
                    b.bools[i] = v ? 1 : 0;
                    bind.buffer_type = MYSQL_TYPE_TINY;
                    bind.buffer = &b.bools[i];
                } else {
                    b.lengths[i] = v.size();
                    bind.buffer_type = MYSQL_TYPE_STRING;
                    // Text is not copied: the bind points into the caller's Args, which therefore
                    // must outlive the execute. The driver only reads parameter buffers, hence the
                    // const_cast.
                    bind.buffer = const_cast<char*>(v.data());
                    bind.buffer_length = v.size();
                    bind.length = &b.lengths[i];
                }
            },
            args[i].data());
    }
    return mysql_stmt_bind_param(stmt, b.binds.data()) == 0;
}

// The three forms in which cells are fetched; it selects both the bind set up in ResultBuffers and
// the member read back in ReadRow.
enum class CellKind { Int, Double, Text };

// Types not listed, such as decimals, dates and blobs, are fetched as text, so a decimal keeps its
// exact digits instead of being rounded to a double.
CellKind KindOf(enum_field_types t) {
    switch (t) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_YEAR:
        case MYSQL_TYPE_BIT:
            return CellKind::Int;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            return CellKind::Double;
        default:
            return CellKind::Text;
    }
}

// Storage that the result's MYSQL_BIND points into, one cell per column, bound by the column's
// type; a text longer than its buffer is fetched again whole.
struct ResultBuffers {
    // The vectors run in parallel by column index, and each fetch overwrites the previous row's
    // contents, so ReadRow must copy the cells out before the next one.
    std::vector<MYSQL_BIND> binds;
    std::vector<CellKind> kinds;
    std::vector<long long> ints;
    std::vector<double> doubles;
    std::vector<std::string> texts;
    std::vector<unsigned long> lengths;
    std::vector<my_bool> nulls, errors;

    // Sizes every vector first and binds afterwards, since Bind stores addresses of their
    // elements. Nothing may be resized later.
    ResultBuffers(const MYSQL_FIELD* fields, unsigned count)
        : binds(count, MYSQL_BIND{}),
          kinds(count),
          ints(count),
          doubles(count),
          texts(count),
          lengths(count),
          nulls(count),
          errors(count) {
        for (unsigned i = 0; i < count; ++i) Bind(i, fields[i]);
    }
    // The binds point into this object.
    ResultBuffers(const ResultBuffers&) = delete;
    ResultBuffers& operator=(const ResultBuffers&) = delete;

  private:
    void Bind(unsigned i, const MYSQL_FIELD& field) {
        MYSQL_BIND& b = binds[i];
        kinds[i] = KindOf(field.type);
        b.is_null = &nulls[i];
        b.length = &lengths[i];
        b.error = &errors[i];
        switch (kinds[i]) {
            case CellKind::Int:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &ints[i];
                // Follows the column's signedness, so that the driver converts large unsigned
                // values as unsigned.
                b.is_unsigned = (field.flags & UNSIGNED_FLAG) != 0;
                break;
            case CellKind::Double:
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &doubles[i];
                break;
            case CellKind::Text:
                // max_length is the longest value in the stored result, which Prepare asks the
                // driver to compute. A longest value of 40 bytes gives a 41-byte buffer; an empty
                // result reports 0 and gives 17.
                texts[i].resize(std::max<unsigned long>(field.max_length, 16) + 1);
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = texts[i].data();
                b.buffer_length = texts[i].size();
                break;
        }
    }
};

// A text cell that did not fit its buffer, fetched again into one of its size.
bool FetchWholeText(MYSQL_STMT* stmt, unsigned column, unsigned long size, Value& cell) {
    // Uses the length the driver reported for the truncated cell and reads the column of the
    // current row again from offset 0. It must run before the next fetch moves on; on failure the
    // cell stays as it was.
    std::string big(size, '\0');
    MYSQL_BIND one{};
    one.buffer_type = MYSQL_TYPE_STRING;
    one.buffer = big.data();
    one.buffer_length = big.size();
    unsigned long len = 0;
    one.length = &len;
    if (mysql_stmt_fetch_column(stmt, &one, column, 0) != 0) return false;
    big.resize(len);
    cell = Value(std::move(big));
    return true;
}

// The fetched row's cells as values; false when the driver fails.
bool ReadRow(MYSQL_STMT* stmt, const ResultBuffers& r, std::vector<Value>& row) {
    for (unsigned i = 0; i < row.size(); ++i) {
        // A null cell keeps the default-constructed Value the row was created with; its buffers
        // hold nothing meaningful.
        if (r.nulls[i]) continue;
        switch (r.kinds[i]) {
            case CellKind::Int:
                row[i] = Value(static_cast<int64_t>(r.ints[i]));
                break;
            case CellKind::Double:
                row[i] = Value(r.doubles[i]);
                break;
            case CellKind::Text:
                // The reported length is that of the full value, not of the part copied. With a
                // 17-byte buffer, a length of 17 fits and is copied directly, while 18 means
                // truncation and a second fetch.
                if (r.lengths[i] > r.binds[i].buffer_length) {
                    if (!FetchWholeText(stmt, i, r.lengths[i], row[i])) return false;
                } else {
                    row[i] = Value(std::string(r.texts[i].data(), r.lengths[i]));
                }
                break;
        }
    }
    return true;
}

// Fetches every row, counting them and keeping them when out is given; false when the driver
// fails.
bool FetchRows(MYSQL_STMT* stmt, const ResultBuffers& r, Rows* out, int64_t& count) {
    while (true) {
        int rc = mysql_stmt_fetch(stmt);
        if (rc == MYSQL_NO_DATA) return true;
        // Only 1 is an error. The driver's truncation code also lands below and counts as a row,
        // because ReadRow fetches cut-off texts again.
        if (rc == 1) return false;
        ++count;
        // Without an output the rows are still stepped through, so the count comes out the same
        // but no values are built.
        if (out == nullptr) continue;
        std::vector<Value> row(r.binds.size());
        if (!ReadRow(stmt, r, row)) return false;
        out->rows.push_back(std::move(row));
    }
}

}  // namespace

// Defined here because the header only forward-declares the driver's types.
void Connection::MysqlClose::operator()(st_mysql* m) const {
    mysql_close(m);
}
void Connection::StmtClose::operator()(st_mysql_stmt* s) const {
    mysql_stmt_close(s);
}

// An empty SQL state drops the parentheses: code 2013 with no state gives "Error 2013: " followed
// by the message.
std::string FormatServerError(unsigned code, std::string_view sqlState, std::string_view message) {
    std::string out = "Error " + std::to_string(code);
    if (!sqlState.empty()) out += " (" + std::string(sqlState) + ")";
    out += ": ";
    out += message;
    return out;
}

// A new connection counts as just used, so the pool does not ping it for staleness straight away.
Connection::Connection(Key, st_mysql* handle)
    : mysql_(handle), lastUsed_(std::chrono::steady_clock::now()) {}

Connection::~Connection() {
    cache_.clear();  // statements before their connection
}

// Returns a connected handle or the error of the first step that failed. The statement time-out
// also bounds the connect, cut to what is left of the running request.
Result<std::unique_ptr<Connection>> Connection::Open(const ConnectOptions& o) {
    std::call_once(libraryOnce, [] { mysql_library_init(0, nullptr, nullptr); });
    MYSQL* raw = mysql_init(nullptr);
    if (raw == nullptr) return Error("mysql_init failed: out of memory");
    // Owns the raw handle from here on, so each early return below closes it.
    auto conn = std::make_unique<Connection>(Key{}, raw);
    // Every call runs through the driver's non-blocking interface: on a fiber it parks while
    // the server works, elsewhere the thread polls.
    mysql_options(raw, MYSQL_OPT_NONBLOCK, nullptr);
    unsigned ct = o.connectTimeoutSeconds;
    const auto now = Clock::now();
    std::optional<std::chrono::milliseconds> bound;
    if (o.statementTimeout.count() > 0) {
        // Whole seconds only, rounded down (to one at least) so the request's time is kept.
        bound = zv::core::RequestDeadline::Cap(o.statementTimeout);
        if (bound->count() == 0) return Error(kNoTimeLeft);
        // With a 10 s connect time-out and 2700 ms left, ct becomes 2 and until_ ends up at 2.5 s,
        // so the driver's time-out comes first. With 400 ms left, ct is 1 but until_ is cut to 400
        // ms, so Drive ends the attempt.
        ct = std::min(ct, std::max(1u, static_cast<unsigned>(bound->count() / 1000)));
    }
    mysql_optionsv(raw, MYSQL_OPT_CONNECT_TIMEOUT, &ct);
    mysql_optionsv(raw, MYSQL_OPT_READ_TIMEOUT, &ct);
    mysql_optionsv(raw, MYSQL_OPT_WRITE_TIMEOUT, &ct);
    conn->statementTimeout_ = o.statementTimeout;
    if (!o.charset.empty()) mysql_optionsv(raw, MYSQL_SET_CHARSET_NAME, o.charset.c_str());
    // A silent reconnect would lose the open transaction and invalidate every cached statement, so
    // a lost connection has to surface as an error.
    my_bool off = 0;
    mysql_optionsv(raw, MYSQL_OPT_RECONNECT, &off);
    // Out-of-range ports become 0, which tells the driver to use its default port.
    unsigned port = o.port > 0 && o.port < 65536 ? static_cast<unsigned>(o.port) : 0;
    // The driver's own time-outs end a stalled handshake first, with their usual texts; the
    // request's deadline, where it comes sooner, ends it as a lost connection.
    conn->until_ = now + std::chrono::seconds(ct) + std::chrono::milliseconds(500);
    if (bound) conn->until_ = std::min(conn->until_, now + *bound);
    MYSQL* connected = nullptr;
    conn->Drive(
        [&] {
            return mysql_real_connect_start(&connected, raw, o.host.c_str(), o.user.c_str(),
                                            o.password.c_str(),
                                            o.database.empty() ? nullptr : o.database.c_str(), port,
                                            nullptr, CLIENT_MULTI_RESULTS);
        },
        [&](int ready) { return mysql_real_connect_cont(&connected, raw, ready); });
    // connected stays null on failure; the error text is built while conn still owns the handle.
    if (connected == nullptr) return conn->ConnError();
    return conn;
}

// start and cont return the events the driver wants, or 0 once the call is complete; its outcome
// lands in the variable the lambdas capture. The caller must have set until_ beforehand, and must
// check expired_ itself or go through Watched.
template <class Start, class Cont>
void Connection::Drive(Start start, Cont cont) {
    int status = start();
    while (status != 0) {
        const int fd = static_cast<int>(mysql_get_socket(mysql_.get()));
        // The driver can move to another socket, for example while trying several addresses during
        // a connect, so the waiter is rebuilt when the descriptor differs.
        if (!socket_ || socket_->fd() != fd) socket_ = std::make_unique<zv::core::SocketWait>(fd);
        auto wait = until_;
        // The driver's own time-out can only shorten the wait: with 5 s left until until_ and a
        // driver time-out of 2 s, the wait ends after 2 s and the driver is told of a time-out
        // below.
        if (status & MYSQL_WAIT_TIMEOUT) {
            wait = std::min(wait, Clock::now() + std::chrono::milliseconds(
                                                     mysql_get_timeout_value_ms(mysql_.get())));
        }
        const auto ready = socket_->Wait(status & MYSQL_WAIT_READ, status & MYSQL_WAIT_WRITE, wait);
        // Starting value for a wait that ended without readiness. After the shutdown below these
        // bits make the driver try the socket again and meet the failure itself, so the call still
        // ends through its normal error path.
        int events = status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
        if (ready == zv::core::SocketWait::kReadable) {
            events = MYSQL_WAIT_READ;
        } else if (ready == zv::core::SocketWait::kWritable) {
            // Checked before the driver's time-out, so our deadline wins when both have passed.
            // expired_ limits the shutdown to once per armed deadline, as the driver may ask for
            // further waits before giving up.
            events = MYSQL_WAIT_WRITE;
        } else if (!expired_ && until_ != Clock::time_point::max() && Clock::now() >= until_) {
            // Past the deadline: the socket is shut down, so the call fails at once as on a
            // lost connection, and the connection is dropped.
            expired_ = true;
            ::shutdown(fd, SHUT_RDWR);
        } else if (status & MYSQL_WAIT_TIMEOUT) {
            events = MYSQL_WAIT_TIMEOUT;
        }
        status = cont(events);
    }
}

// Reads the error from the connection handle, so it must be called before another driver call
// replaces it. The stored code is what Database later consults to decide on a retry.
Error Connection::ConnError() {
    unsigned code = mysql_errno(mysql_.get());
    lastErrno_ = code;
    if (IsConnectionLost(code)) broken_ = true;
    return Error(FormatServerError(code, mysql_sqlstate(mysql_.get()), mysql_error(mysql_.get())));
}

// Statement calls keep their error on the statement handle, not on the connection, so it has to be
// read while that handle is still open.
Error Connection::StmtError(st_mysql_stmt* stmt) {
    unsigned code = mysql_stmt_errno(stmt);
    lastErrno_ = code;
    if (IsConnectionLost(code)) broken_ = true;
    return Error(FormatServerError(code, mysql_stmt_sqlstate(stmt), mysql_stmt_error(stmt)));
}

boost::asio::io_context* Connection::loop() const {
    // No waiter exists until a driver call first had to wait.
    return socket_ ? socket_->loop() : nullptr;
}

bool Connection::IdleDead() const {
    return broken_ || zv::core::IdleSocketDead(static_cast<int>(mysql_get_socket(mysql_.get())));
}

std::optional<std::chrono::milliseconds> Connection::NextDeadline() const {
    const auto own = StatementDeadline::Or(statementTimeout_);
    const auto left = zv::core::RequestDeadline::Cap(own);
    // Zero has two meanings here: with a limit of our own it says the time is used up, while
    // without one it is passed on and Arm takes it as no deadline.
    if (left.count() == 0 && own.count() > 0) return std::nullopt;
    return left;
}

// Arms the deadline itself instead of using Watched, since it reports a bool. When no time is left
// it returns false without contacting the server, and the connection is not marked broken.
bool Connection::Ping() {
    if (broken_) return false;
    const auto deadline = NextDeadline();
    if (!deadline) return false;
    Arm(*deadline);
    int failed = 0;
    Drive([&] { return mysql_ping_start(&failed, mysql_.get()); },
          [&](int ready) { return mysql_ping_cont(&failed, mysql_.get(), ready); });
    if (failed != 0 || expired_) {
        broken_ = true;
        timedOut_ = true;
        return false;
    }
    lastUsed_ = std::chrono::steady_clock::now();
    return true;
}

void Connection::Arm(std::chrono::milliseconds deadline) {
    expired_ = false;
    // The farthest time point stands for no deadline; Drive tests for it before comparing with the
    // clock.
    until_ = deadline.count() > 0 ? Clock::now() + deadline : Clock::time_point::max();
}

// The deadline covers the whole step, not each driver call in it, so a step with several calls
// shares one allowance. The step's return type must be constructible from Error.
template <class Step>
auto Connection::Watched(Step step) -> decltype(step()) {
    // Cleared first so that failures found locally, such as a wrong argument count, do not show
    // the code of an earlier statement.
    lastErrno_ = 0;
    const auto deadline = NextDeadline();
    if (!deadline) return Error(kNoTimeLeft);  // the connection was not touched: it stays usable
    Arm(*deadline);
    auto r = step();
    if (expired_) {
        // Even a statement that got its answer leaves a socket that was shut down.
        broken_ = true;
        timedOut_ = true;
        return Error("sql: statement ran past its deadline of " +
                     std::to_string(deadline->count()) + " ms");
    }
    return r;
}

Status Connection::Simple(std::string_view sql) {
    // Set at the start, whatever the outcome; the pool compares it with the clock to decide
    // whether an idle connection needs a ping.
    lastUsed_ = std::chrono::steady_clock::now();
    return Watched([&]() -> Status {
        int failed = 0;
        Drive([&] { return mysql_real_query_start(&failed, mysql_.get(), sql.data(), sql.size()); },
              [&](int ready) { return mysql_real_query_cont(&failed, mysql_.get(), ready); });
        if (failed != 0) return ConnError();
        // Any result set has to be taken off the connection before the next command, which would
        // otherwise fail as out of sync. res stays null for statements such as START TRANSACTION
        // that return none.
        MYSQL_RES* res = nullptr;
        Drive([&] { return mysql_store_result_start(&res, mysql_.get()); },
              [&](int ready) { return mysql_store_result_cont(&res, mysql_.get(), ready); });
        if (res != nullptr) mysql_free_result(res);
        return std::nullopt;
    });
}

// Records a failure's code through ConnError, because Database looks at it after a failed commit
// to decide whether the transaction may be run again.
Status Connection::Commit() {
    return Watched([&]() -> Status {
        my_bool failed = 0;
        Drive([&] { return mysql_commit_start(&failed, mysql_.get()); },
              [&](int ready) { return mysql_commit_cont(&failed, mysql_.get(), ready); });
        if (failed != 0) return ConnError();
        return std::nullopt;
    });
}

// Reports failure without always marking the connection broken; Tx::Rollback does that for any
// error, as the transaction might still be open.
Status Connection::Rollback() {
    return Watched([&]() -> Status {
        my_bool failed = 0;
        Drive([&] { return mysql_rollback_start(&failed, mysql_.get()); },
              [&](int ready) { return mysql_rollback_cont(&failed, mysql_.get(), ready); });
        if (failed != 0) return ConnError();
        return std::nullopt;
    });
}

// Both tries run inside one Watched step, so preparing again does not extend the deadline.
Result<ExecResult> Connection::Run(std::string_view sql, const Args& args, Rows* out) {
    return Watched([&] {
        bool retry = false;
        auto r = RunOnce(sql, args, out, &retry);
        // Erasing closes the old handle, and the second RunOnce then misses the cache and prepares
        // afresh. That is also why no third try can follow: retry is set only for statements that
        // came from the cache.
        if (!r.ok() && retry) {
            // A cached statement went stale after a schema change: prepare it again once.
            cache_.erase(std::string(sql));
            if (out != nullptr) *out = Rows{};
            r = RunOnce(sql, args, out, &retry);
        }
        return r;
    });
}

// One run's statement: a cached one, or one prepared for the run that is handed to the cache
// (or closed) on every way out.
class Connection::Statement {
  public:
    Statement(Connection& conn, std::string_view sql)
        : conn_(conn), sql_(sql), cacheable_(Cacheable(sql)) {
        if (!cacheable_) return;
        // The cache keeps ownership; cached_ is a plain pointer that stays valid because nothing
        // erases entries during the run.
        if (auto it = conn.cache_.find(sql); it != conn.cache_.end()) {
            cached_ = it->second.get();
        }
    }
    ~Statement() {
        // Nothing is owned when the statement came from the cache or failed to prepare.
        // Uncacheable statements, and those on a broken connection, are closed by owned_ as the
        // object goes away.
        if (!owned_ || !cacheable_ || conn_.broken_) return;
        // With 256 entries stored, all of them are closed and the new one starts the cache again
        // at one. The current statement is not affected, as it is still held by owned_.
        if (conn_.cache_.size() >= kMaxCachedStatements) conn_.cache_.clear();
        conn_.cache_.emplace(std::string(sql_), std::move(owned_));
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Prepares the statement unless the cache had it.
    Status Prepare() {
        if (cached_ != nullptr) return std::nullopt;
        owned_.reset(mysql_stmt_init(conn_.mysql_.get()));
        if (!owned_) return conn_.ConnError();
        int failed = 0;
        MYSQL_STMT* stmt = owned_.get();
        conn_.Drive(
            [&] { return mysql_stmt_prepare_start(&failed, stmt, sql_.data(), sql_.size()); },
            [&](int ready) { return mysql_stmt_prepare_cont(&failed, stmt, ready); });
        if (failed != 0) {
            // The error is copied out before the reset below closes the handle it is read from.
            Error failed = conn_.StmtError(owned_.get());
            owned_.reset();  // never cached
            return failed;
        }
        // Makes the driver work out each column's longest value when the result is stored; without
        // it max_length would not reflect the data and ResultBuffers would size texts too small.
        my_bool update = 1;
        mysql_stmt_attr_set(owned_.get(), STMT_ATTR_UPDATE_MAX_LENGTH, &update);
        return std::nullopt;
    }
    MYSQL_STMT* get() const { return cached_ != nullptr ? cached_ : owned_.get(); }
    bool fromCache() const { return cached_ != nullptr; }

  private:
    Connection& conn_;
    std::string_view sql_;
    bool cacheable_;
    MYSQL_STMT* cached_ = nullptr;
    StmtPtr owned_;
};

Result<ExecResult> Connection::RunOnce(std::string_view sql, const Args& args, Rows* out,
                                       bool* retry) {
    *retry = false;
    lastUsed_ = std::chrono::steady_clock::now();
    // Fails before any driver call and leaves lastErrno_ at 0; Database recognises the case
    // through broken() instead.
    if (broken_) return Error("driver: bad connection");

    // Lives until RunOnce returns, so the statement enters the cache only after its result has
    // been read and freed.
    Statement statement(*this, sql);
    if (auto prepared = statement.Prepare(); !prepared) return prepared.error();
    MYSQL_STMT* stmt = statement.get();
    // The driver reads as many binds as the statement has markers, so a shorter argument list
    // would make it read past the end of the array.
    if (mysql_stmt_param_count(stmt) != args.size()) {
        return Error("sql: expected " + std::to_string(mysql_stmt_param_count(stmt)) +
                     " arguments, got " + std::to_string(args.size()));
    }
    ParamBuffers params;
    if (!BindParams(stmt, args, params)) return StmtError(stmt);
    int failed = 0;
    Drive([&] { return mysql_stmt_execute_start(&failed, stmt); },
          [&](int ready) { return mysql_stmt_execute_cont(&failed, stmt, ready); });
    if (failed != 0) {
        // Only a cached statement can have been overtaken by a schema change; a newly prepared one
        // failing this way is reported as it is.
        if (statement.fromCache() && Stale(mysql_stmt_errno(stmt))) *retry = true;
        return StmtError(stmt);
    }
    // No columns means no result set, as for a plain INSERT or UPDATE, so the counters are
    // available at once.
    if (mysql_stmt_field_count(stmt) == 0) {
        ExecResult result;
        result.affected = static_cast<int64_t>(mysql_stmt_affected_rows(stmt));
        result.insertId = mysql_stmt_insert_id(stmt);
        return result;
    }
    return ReadRows(stmt, out);
}

// The order matters: storing the result computes the longest lengths, the metadata read afterwards
// carries them, the buffers are sized from that, and only then can rows be fetched.
Result<ExecResult> Connection::ReadRows(st_mysql_stmt* stmt, Rows* out) {
    // Declared first so that it runs last, on every way out. A cached statement must have its
    // result freed before it can be executed again.
    struct FreeResult {
        MYSQL_STMT* s;
        ~FreeResult() { mysql_stmt_free_result(s); }
    } freeResult{stmt};
    int failed = 0;
    Drive([&] { return mysql_stmt_store_result_start(&failed, stmt); },
          [&](int ready) { return mysql_stmt_store_result_cont(&failed, stmt, ready); });
    if (failed != 0) return StmtError(stmt);
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> meta(mysql_stmt_result_metadata(stmt),
                                                                  &mysql_free_result);
    if (!meta) return StmtError(stmt);
    const unsigned fieldCount = mysql_stmt_field_count(stmt);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta.get());
    // Column names are filled in even when no row follows, so callers can tell the shape of an
    // empty result.
    if (out != nullptr) {
        out->columns.resize(fieldCount);
        for (unsigned i = 0; i < fieldCount; ++i) out->columns[i] = fields[i].name;
    }
    ResultBuffers cells(fields, fieldCount);
    if (mysql_stmt_bind_result(stmt, cells.binds.data()) != 0) return StmtError(stmt);
    ExecResult result;  // affected: the rows read
    if (!FetchRows(stmt, cells, out, result.affected)) return StmtError(stmt);
    return result;
}

}  // namespace zv::db
