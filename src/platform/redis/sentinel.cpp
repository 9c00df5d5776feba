/*
 * Finds a master by asking Sentinels one at a time, and turns raw replies into checked values.
 * AskSentinels connects, runs the query and passes the reply to MasterFromReply; RoleFromReply and
 * ConnectedReplicas stand apart and read what a server says of itself. An answer of the wrong
 * shape comes back as an Error or an empty optional.
 */
#include "platform/redis/sentinel.hpp"

#include "platform/redis/connection.hpp"
#include "platform/redis/options.hpp"

namespace zv::redis {

Result<net::HostPort> MasterFromReply(const Value& reply) {
    if (reply.IsNil()) return Error("the Sentinel watches no master of that name");
    if (reply.kind != Value::Kind::Array || reply.elements.size() != 2 ||
        reply.elements[0].kind != Value::Kind::String ||
        reply.elements[1].kind != Value::Kind::String) {
        return Error("unexpected answer to get-master-addr-by-name");
    }
    const std::string& host = reply.elements[0].text;
    const bool v6 = host.find(':') != std::string::npos;
    auto parsed = net::ParseHostPort((v6 ? "[" + host + "]" : host) + ":" + reply.elements[1].text);
    if (!parsed) return Error("the Sentinel named no usable address: " + host);
    return std::move(*parsed);
}

Result<std::string> RoleFromReply(const Value& reply) {
    if (reply.kind != Value::Kind::Array || reply.elements.empty() ||
        reply.elements[0].kind != Value::Kind::String) {
        return Error("unexpected answer to ROLE");
    }
    return reply.elements[0].text;
}

std::optional<int64_t> ConnectedReplicas(std::string_view info) {
    constexpr std::string_view kField = "connected_slaves:";
    size_t at = 0;
    while ((at = info.find(kField, at)) != std::string_view::npos) {
        // Only a match at the start of a line counts; a longer field name that merely ends in this
        // text is passed over.
        if (at == 0 || info[at - 1] == '\n') break;
        at += kField.size();
    }
    if (at == std::string_view::npos) return std::nullopt;
    size_t i = at + kField.size();
    int64_t n = 0;
    const size_t first = i;
    // At most nine digits are taken, so n cannot overflow. A tenth digit leaves ended false and
    // gives nullopt; "connected_slaves:2\r\n" gives 2.
    for (; i < info.size() && info[i] >= '0' && info[i] <= '9' && i - first < 9; ++i)
        n = n * 10 + (info[i] - '0');
    const bool ended = i == info.size() || info[i] == '\r' || info[i] == '\n';
    if (i == first || !ended) return std::nullopt;
    return n;
}

Result<net::HostPort> AskSentinels(const std::vector<net::HostPort>& sentinels,
                                   const std::string& master, std::chrono::milliseconds bound) {
    std::string failures;
    for (const net::HostPort& sentinel : sentinels) {
        Options at;
        at.host = sentinel.host;
        at.port = sentinel.port;
        at.connectTimeout = bound;
        at.commandTimeout = bound;
        Result<Value> reply = [&]() -> Result<Value> {
            auto c = Connect(at);
            if (!c) return c.error();
            return Execute(*c.value(), at, {"SENTINEL", "get-master-addr-by-name", master}).result;
        }();
        // A reply that names no master counts like a failed connection: its reason is noted and
        // the next Sentinel is asked.
        Result<net::HostPort> found =
            reply ? MasterFromReply(reply.value()) : Result<net::HostPort>(reply.error());
        if (found) return found;
        if (!failures.empty()) failures += "; ";
        failures += "sentinel " + sentinel.Text() + ": " + found.error().what();
    }
    return Error("redis: no Sentinel named master " + master + " (" + failures + ")");
}

}  // namespace zv::redis
