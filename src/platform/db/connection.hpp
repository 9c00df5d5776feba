#pragma once
// One MariaDB Connector/C connection with its prepared statements. Not thread-safe: the pool
// hands a connection to one user at a time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/db/value.hpp"

struct st_mysql;
struct st_mysql_stmt;

namespace boost::asio {
class io_context;
}
namespace zv::core {
class SocketWait;
}

namespace zv::db {

struct ConnectOptions {
    std::string host = "127.0.0.1";
    int64_t port = 3306;
    std::string user;
    std::string password;
    std::string database;
    std::string charset = "utf8mb4";
    unsigned connectTimeoutSeconds = 10;
    // Longest run of one statement; past it the connection's socket is shut down and the
    // statement fails. 0: none.
    std::chrono::milliseconds statementTimeout{0};
};

struct Rows {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
};

struct ExecResult {
    int64_t affected = 0;
    uint64_t insertId = 0;
};

class Connection {
    struct Key {
        explicit Key() = default;
    };

  public:
    static Result<std::unique_ptr<Connection>> Open(const ConnectOptions& options);
    // Use Open; the key keeps construction inside it.
    Connection(Key, st_mysql* handle);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one prepared statement with bound values; rows are filled when out is given and the
    // statement returns a result set.
    Result<ExecResult> Run(std::string_view sql, const Args& args, Rows* out);

    // Statements without values and results that cannot be prepared (transaction control).
    Status Simple(std::string_view sql);
    Status Commit();
    Status Rollback();

    bool Ping();
    // The server closed this idle connection (restart, idle time-out); no round trip.
    bool IdleDead() const;
    bool broken() const { return broken_; }
    // A statement ran past its deadline (the connection is broken too; no use trying again).
    bool timedOut() const { return timedOut_; }
    void markBroken() { broken_ = true; }
    // The server's or driver's code of the latest failed call; 0 after a success.
    unsigned lastErrno() const { return lastErrno_; }
    // Which of several database nodes this connection went to (0: the first).
    size_t node() const { return node_; }
    // The loop that watches its socket (the last to use it); null when none does.
    boost::asio::io_context* loop() const;
    void setNode(size_t node) { node_ = node; }
    std::chrono::steady_clock::time_point lastUsed() const { return lastUsed_; }

  private:
    struct MysqlClose {
        void operator()(st_mysql* m) const;
    };
    struct StmtClose {
        void operator()(st_mysql_stmt* s) const;
    };
    using StmtPtr = std::unique_ptr<st_mysql_stmt, StmtClose>;

    Error ConnError();
    Error StmtError(st_mysql_stmt* stmt);
    class Statement;  // the statement cache's side of one run
    Result<ExecResult> RunOnce(std::string_view sql, const Args& args, Rows* out, bool* retry);
    // The result set of the statement just executed: its columns, then its rows.
    Result<ExecResult> ReadRows(st_mysql_stmt* stmt, Rows* out);
    // The statement deadline (zero: none), cut to what is left of the running request's; none
    // once that has passed.
    std::optional<std::chrono::milliseconds> NextDeadline() const;
    // Runs step under the statement deadline; past it the connection is broken and the step
    // fails with the deadline's text.
    template <class Step>
    auto Watched(Step step) -> decltype(step());
    // The deadline of the driver calls from now on (zero: none).
    void Arm(std::chrono::milliseconds deadline);
    // Runs one call of the driver's non-blocking interface to its end, waiting on the socket as
    // the driver asks; past the deadline the socket is shut down (expired_ is then set).
    template <class Start, class Cont>
    void Drive(Start start, Cont cont);

    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds statementTimeout_{0};
    std::unique_ptr<st_mysql, MysqlClose> mysql_;
    // Looked up by the statement's text as given, without a copy.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, StmtPtr, TextHash, std::equal_to<>> cache_;
    std::unique_ptr<zv::core::SocketWait> socket_;  // goes before the driver closes the socket
    Clock::time_point until_ = Clock::time_point::max();
    bool expired_ = false;
    bool broken_ = false;
    bool timedOut_ = false;
    unsigned lastErrno_ = 0;
    size_t node_ = 0;
    std::chrono::steady_clock::time_point lastUsed_;
};

// "Error 1062 (23000): Duplicate entry ..." as the driver reports it.
std::string FormatServerError(unsigned code, std::string_view sqlState, std::string_view message);

}  // namespace zv::db
