// Reading addresses, Sentinel answers and the replication report: no server needed.
#include "platform/redis/sentinel.hpp"

#include <gtest/gtest.h>

#include "platform/net/host_port.hpp"

using zv::net::HostPort;
using zv::redis::Value;

namespace {

// Text, Array and Integer each build a reply by setting the kind and the one member that goes with
// it, so the tables below can nest them the way a server nests its answer.
Value Text(std::string t) {
    Value v;
    v.kind = Value::Kind::String;
    v.text = std::move(t);
    return v;
}

Value Array(std::vector<Value> elements) {
    Value v;
    v.kind = Value::Kind::Array;
    v.elements = std::move(elements);
    return v;
}

Value Integer(int64_t n) {
    Value v;
    v.kind = Value::Kind::Integer;
    v.integer = n;
    return v;
}

}  // namespace

// An empty want means the reply must be refused. The address has to be exactly two strings: the
// port 6379 is refused when it arrives as an Integer, and 70000 is refused because a port ends at
// 65535.
TEST(SentinelAnswers, MasterAddressFromGetMasterAddrByName) {
    struct Case {
        const char* name;
        Value reply;
        std::optional<HostPort> want;
    } cases[] = {
        {"v4", Array({Text("127.0.0.1"), Text("6380")}), HostPort{"127.0.0.1", 6380}},
        {"v6", Array({Text("::1"), Text("6380")}), HostPort{"::1", 6380}},
        {"named host", Array({Text("redis-2.internal"), Text("6379")}),
         HostPort{"redis-2.internal", 6379}},
        {"unknown master (nil)", Value{}, std::nullopt},
        {"one element", Array({Text("127.0.0.1")}), std::nullopt},
        {"three elements", Array({Text("h"), Text("1"), Text("2")}), std::nullopt},
        {"port not a number", Array({Text("127.0.0.1"), Text("x")}), std::nullopt},
        {"port out of range", Array({Text("127.0.0.1"), Text("70000")}), std::nullopt},
        {"empty host", Array({Text(""), Text("6379")}), std::nullopt},
        {"integer port", Array({Text("127.0.0.1"), Integer(6379)}), std::nullopt},
        {"not an array", Text("127.0.0.1:6379"), std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = zv::redis::MasterFromReply(c.reply);
        EXPECT_EQ(got.ok(), c.want.has_value()) << c.name;
        // Both sides are checked first so that neither is read when empty; a disagreement was
        // already reported by the line above.
        if (got && c.want) {
            EXPECT_EQ(got.value(), *c.want) << c.name;
        }
    }
    // The nil reply must be told apart by its text, not merely fail.
    EXPECT_NE(zv::redis::MasterFromReply(Value{}).error().what().find("no master"),
              std::string::npos);
}

// The role is the first element of the reply, and what follows it differs from role to role. An
// empty array, a bare string or a first element that is no string gives an error.
TEST(SentinelAnswers, RoleAndConnectedReplicas) {
    struct RoleCase {
        Value reply;
        std::optional<std::string> want;
    } roles[] = {
        {Array({Text("master"), Integer(120), Array({})}), "master"},
        {Array({Text("slave"), Text("127.0.0.1"), Integer(6379), Text("connected"), Integer(1)}),
         "slave"},
        {Array({Text("sentinel"), Array({Text("zv")})}), "sentinel"},
        {Array({}), std::nullopt},
        {Text("master"), std::nullopt},
        {Array({Integer(1)}), std::nullopt},
    };
    for (const auto& c : roles) {
        auto got = zv::redis::RoleFromReply(c.reply);
        // These rows have no name, so the wanted role is printed instead, and the test stops at
        // the first row that disagrees.
        ASSERT_EQ(got.ok(), c.want.has_value()) << (c.want ? *c.want : "refused");
        if (got) {
            EXPECT_EQ(got.value(), *c.want);
        }
    }

    // A count of 0 is an answer, while a missing or malformed field gives nullopt. The number may
    // end at CRLF, at a bare line feed or at the end of the text, but "1x" must not be read as 1.
    struct InfoCase {
        const char* info;
        std::optional<int64_t> want;
    } infos[] = {
        {"# Replication\r\nrole:master\r\nconnected_slaves:1\r\nslave0:ip=127.0.0.1\r\n", 1},
        {"# Replication\r\nrole:master\r\nconnected_slaves:0\r\nmaster_failover_state:no\r\n", 0},
        {"connected_slaves:12", 12},
        {"# Replication\nconnected_slaves:3\n", 3},
        // A field that only ends with the name is not it.
        {"# Replication\r\nnot_connected_slaves:5\r\nconnected_slaves:2\r\n", 2},
        {"# Replication\r\nrole:slave\r\n", std::nullopt},
        {"connected_slaves:\r\n", std::nullopt},
        {"connected_slaves:x\r\n", std::nullopt},
        {"connected_slaves:1x\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : infos) EXPECT_EQ(zv::redis::ConnectedReplicas(c.info), c.want) << c.info;
}
