/*
 * Sorts error codes into those worth a second try and picks the node a new connection goes to.
 * NodeSet identifies a node by its index in nodes_: OpenNode stamps it on the connection, and
 * MarkDown reads it back to rest that node. Open tries nodes in order through OpenNode, which asks
 * Ready, which in turn leaves the verdict to NodeReady. mu_ guards downUntil_, current_ and
 * switches_; nodes_ and options_ do not change after construction and are read without it.
 */
#include "platform/db/failover.hpp"

#include <algorithm>

namespace zv::db {

bool RetryStatement(unsigned c, bool read) {
    switch (c) {
        case code::kServerGone:
        case code::kNotReady:
            return true;
        case code::kServerLost:
        case code::kServerLostExtended:
        case code::kConnectionKilled:
        case code::kOutOfSync:
            return read;
        // A deadlock (1213) ends here too: it is repeated only for a whole transaction, by
        // RetryTransaction.
        default:
            return false;
    }
}

bool RetryTransaction(unsigned c, bool atCommit) {
    switch (c) {
        case code::kDeadlock:
        case code::kNotReady:
        case code::kServerGone:
            return true;
        case code::kServerLost:
        case code::kServerLostExtended:
        case code::kConnectionKilled:
        case code::kOutOfSync:
            // For example, 2013 during an ordinary statement gives true, while the same code at
            // COMMIT gives false.
            return !atCommit;
        default:
            return false;
    }
}

bool NodeReady(const std::vector<std::pair<std::string, std::string>>& status) {
    auto value = [&](std::string_view name) -> std::optional<std::string_view> {
        for (const auto& [n, v] : status) {
            if (std::equal(n.begin(), n.end(), name.begin(), name.end(), [](char a, char b) {
                    // Only the reported name is lowercased, so the names passed to value must be
                    // lowercase already.
                    return std::tolower(static_cast<unsigned char>(a)) == b;
                }))
                return v;
        }
        return std::nullopt;
    };
    // A server built with Galera support but not running it says wsrep_on OFF (and
    // wsrep_ready OFF); one built without has none of the three.
    const auto on = value("wsrep_on");
    if (on && on != "ON") return true;
    const auto ready = value("wsrep_ready"), state = value("wsrep_local_state_comment");
    if (!on && !ready && !state) return true;
    // A missing variable is an empty optional and equals neither text, so a node reporting only
    // some of them is not ready.
    return ready == "ON" && state == "Synced";
}

// ---- NodeSet ----

NodeSet::NodeSet(ConnectOptions first, std::vector<Node> more, std::chrono::milliseconds rest)
    : options_(std::move(first)), rest_(rest) {
    nodes_.push_back(Node{options_.host, options_.port});
    for (auto& n : more) nodes_.push_back(std::move(n));
    // The zero time points count as past, so every node starts out available.
    downUntil_.resize(nodes_.size());
}

Result<std::unique_ptr<Connection>> NodeSet::OpenNode(size_t i) {
    ConnectOptions o = options_;
    o.host = nodes_[i].host;
    o.port = nodes_[i].port;
    auto conn = Connection::Open(o);
    if (!conn) return conn;
    // Set before the readiness check, so that a connection handed out always carries the index
    // MarkDown needs.
    conn.value()->setNode(i);
    if (!several()) return conn;
    auto ready = Ready(*conn.value());
    if (!ready) return ready.error();
    if (!ready.value()) return Error("sql: node " + nodes_[i].Text() + " is not ready");
    return conn;
}

Result<bool> NodeSet::Ready(Connection& conn) const {
    Rows rows;
    auto r = conn.Run(
        "SELECT VARIABLE_NAME, VARIABLE_VALUE FROM information_schema.GLOBAL_VARIABLES "
        "WHERE VARIABLE_NAME = 'WSREP_ON' UNION ALL "
        "SELECT VARIABLE_NAME, VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
        "WHERE VARIABLE_NAME IN ('WSREP_READY', 'WSREP_LOCAL_STATE_COMMENT')",
        {}, &rows);
    if (!r) return r.error();
    std::vector<std::pair<std::string, std::string>> status;
    for (const auto& row : rows.rows) status.emplace_back(row[0].asText(), row[1].asText());
    return NodeReady(status);
}

Result<std::unique_ptr<Connection>> NodeSet::Open() {
    if (!several()) return OpenNode(0);
    const auto now = std::chrono::steady_clock::now();
    std::vector<size_t> order, resting;
    {
        std::lock_guard lock(mu_);
        // Index order is kept within both groups: with nodes 0, 1, 2 and 0 resting, the order
        // tried is 1, 2, 0.
        for (size_t i = 0; i < nodes_.size(); ++i)
            (downUntil_[i] > now ? resting : order).push_back(i);
    }
    // Resting nodes last: when every other one fails, they may be back.
    order.insert(order.end(), resting.begin(), resting.end());
    std::optional<Error> last;
    for (size_t i : order) {
        // Connecting happens without mu_, so a slow node does not block callers of Current or
        // MarkDown.
        auto conn = OpenNode(i);
        std::lock_guard lock(mu_);
        if (conn) {
            downUntil_[i] = {};
            // Going from node 0 to 1 and later back to 0 counts as two switches.
            if (i != current_) ++switches_;
            current_ = i;
            return conn;
        }
        downUntil_[i] = std::chrono::steady_clock::now() + rest_;
        last = conn.error();
    }
    // Always set here: nodes_ holds at least the first node, and each failed attempt stores its
    // error.
    return *last;
}

void NodeSet::MarkDown(const Connection& conn) {
    // With a single node there is nothing to turn to, so it is never rested.
    if (!several()) return;
    std::lock_guard lock(mu_);
    downUntil_.at(conn.node()) = std::chrono::steady_clock::now() + rest_;
}

std::string NodeSet::Current() const {
    std::lock_guard lock(mu_);
    return nodes_[current_].Text();
}

uint64_t NodeSet::switches() const {
    std::lock_guard lock(mu_);
    return switches_;
}

}  // namespace zv::db
