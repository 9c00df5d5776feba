#pragma once
// Several database nodes (a Galera cluster, say): which one a new connection goes to, and which
// failed statements and transactions are worth running once more on another.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/db/connection.hpp"
#include "platform/net/host_port.hpp"

namespace zv::db {

// A node's address; Text() is the name readiness and the metrics give it.
using Node = net::HostPort;

// Server error codes the decisions below look at.
namespace code {
inline constexpr unsigned kNotReady = 1047;          // Galera: node not prepared for use
inline constexpr unsigned kDeadlock = 1213;          // also Galera's certification failure
inline constexpr unsigned kConnectionKilled = 1927;  // the server ended the connection
inline constexpr unsigned kConnectFailed = 2002;     // no connection could be made
inline constexpr unsigned kHostUnreachable = 2003;
inline constexpr unsigned kServerGone = 2006;  // the command could not be sent
inline constexpr unsigned kOutOfSync = 2014;
inline constexpr unsigned kServerLost = 2013;  // lost while waiting for the answer
inline constexpr unsigned kServerLostExtended = 2055;
}  // namespace code

// A statement outside a transaction that failed with this code is run once more on a fresh
// connection (to another node): when the server cannot have run it (it was never sent, or the
// node refused it as not ready), or when it is a read. A lost answer to a write is not repeated:
// the write may have been done.
bool RetryStatement(unsigned code, bool read);

// A transaction whose statement or commit failed with this code is run once more as a whole on a
// fresh connection: a certification conflict or a node that was not ready (both leave nothing
// committed), or a lost connection before COMMIT was sent. A connection lost while COMMIT was
// under way leaves the outcome unknown, and is not repeated.
bool RetryTransaction(unsigned code, bool atCommit);

// The node answering these variables (name, value) counts as ready: not a Galera node (no
// wsrep_on, or wsrep_on OFF), or one with wsrep_ready ON and wsrep_local_state_comment Synced.
bool NodeReady(const std::vector<std::pair<std::string, std::string>>& status);

// The nodes new connections may go to, the first preferred. A node that could not be reached, or
// was not ready, is passed over for a while, so new connections do not wait on it each time; it
// is tried again after that (a returning first node gets the new connections again).
class NodeSet {
  public:
    NodeSet(ConnectOptions first, std::vector<Node> more,
            std::chrono::milliseconds rest = std::chrono::seconds(5));

    bool several() const { return nodes_.size() > 1; }
    // Opens a connection to the first node in order that answers and is ready; with one node,
    // just a connection. The error is the last node's.
    Result<std::unique_ptr<Connection>> Open();
    // Whether the connection's node is ready (NodeReady); one query.
    Result<bool> Ready(Connection& conn) const;
    // Passes over the connection's node for a while (it went away or refused as not ready).
    void MarkDown(const Connection& conn);
    // host:port of the node the latest new connection went to.
    std::string Current() const;
    std::string NameOf(size_t node) const { return nodes_.at(node).Text(); }
    // New connections that went to another node than the one before.
    uint64_t switches() const;

  private:
    Result<std::unique_ptr<Connection>> OpenNode(size_t i);

    ConnectOptions options_;  // the first node's; the others differ in host and port
    std::vector<Node> nodes_;
    std::chrono::milliseconds rest_;
    mutable std::mutex mu_;
    std::vector<std::chrono::steady_clock::time_point> downUntil_;
    size_t current_ = 0;
    uint64_t switches_ = 0;
};

}  // namespace zv::db
