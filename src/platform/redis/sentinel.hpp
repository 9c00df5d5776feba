#pragma once
// Asking Sentinels where a master is, and reading the answers a client checks a server by.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/net/host_port.hpp"
#include "platform/redis/value.hpp"

namespace zv::redis {

// The reply to SENTINEL get-master-addr-by-name: [host, port]; nil when the Sentinel does not
// watch a master of that name.
Result<net::HostPort> MasterFromReply(const Value& reply);

// The first element of a ROLE reply: "master", "slave" or "sentinel".
Result<std::string> RoleFromReply(const Value& reply);

// connected_slaves from the text of INFO replication.
std::optional<int64_t> ConnectedReplicas(std::string_view info);

// Asks each Sentinel in turn, on a connection of its own bounded by `bound`, and takes the first
// answer. The error names every Sentinel's failure.
Result<net::HostPort> AskSentinels(const std::vector<net::HostPort>& sentinels,
                                   const std::string& master, std::chrono::milliseconds bound);

}  // namespace zv::redis
