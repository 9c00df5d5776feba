/*
 * Runs a subscriber against real Redis servers and checks ordered delivery, recovery from an
 * outage and a refused password. The handlers record what they are told in a shared Seen, which
 * the test polls with Eventually because the events arrive in their own time. Messages go out
 * through separate clients, and the receiver count that PUBLISH returns shows whether the server
 * still knows the subscriber.
 */
#include "platform/redis/subscriber.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "../support/eventually.hpp"
#include "redis_test_support.hpp"

namespace {

using testsupport::Eventually;

// The list is guarded by the mutex and the counters are atomic, so the test can read them while
// handlers run.
struct Seen {
    std::mutex mu;
    std::vector<std::string> messages;
    std::atomic<int> subscriptions{0};
    std::atomic<int> drops{0};

    // The handlers capture this, so a Seen has to be declared before its subscriber and outlive
    // it.
    zv::redis::Subscriber::Handlers Handlers() {
        return {
            .subscribed = [this] { ++subscriptions; },
            .message =
                [this](std::string_view m) {
                    std::lock_guard lk(mu);
                    messages.emplace_back(m);
                },
            .dropped = [this](const std::string&) { ++drops; },
        };
    }
    std::vector<std::string> Messages() {
        std::lock_guard lk(mu);
        return messages;
    }
};

// Returns how many subscribers the server delivered to, or -1 if the command failed, which keeps a
// failure apart from "nobody listens" (0).
int64_t Publish(zv::redis::Client& c, const std::string& channel, const std::string& text) {
    auto r = c.Command({"PUBLISH", channel, text});
    return r ? r.value().integer : -1;
}

}  // namespace

TEST(RedisSubscriber, DeliversInOrderAndComesBackAfterTheServerDoes) {
    const int port = redistest::FreePort();
    redistest::PrivateServer server(port, "s3cret");
    zv::redis::Options options;
    options.port = port;
    options.password = "s3cret";
    zv::redis::Client publisher(options);
    const std::string channel = "zvtest:channel:" + redistest::Unique();

    Seen seen;
    {
        zv::redis::Subscriber subscriber(options, channel, seen.Handlers());
        // Redis keeps no messages for later subscribers, so publishing has to wait for the
        // subscription.
        ASSERT_TRUE(Eventually([&] { return seen.subscriptions == 1; }));
        // The length is given because the literal would otherwise end at its NUL byte.
        const std::string binary("a\0b \r\n", 6);
        for (const std::string& m : {std::string("one"), binary, std::string("three")}) {
            EXPECT_EQ(Publish(publisher, channel, m), 1);
        }
        EXPECT_TRUE(Eventually([&] { return seen.Messages().size() == 3; }));
        EXPECT_EQ(seen.Messages(), (std::vector<std::string>{"one", binary, "three"}));

        // Down for a while: one drop is reported for the outage, whatever number of attempts
        // failed meanwhile; once the server is back the subscription is made and reported
        // again, and it delivers.
        server.Stop();
        ASSERT_TRUE(Eventually([&] { return seen.drops == 1; }));
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(Eventually([&] { return seen.subscriptions == 2; }));
        EXPECT_EQ(seen.drops, 1);
        zv::redis::Client again(options);
        EXPECT_EQ(Publish(again, channel, "four"), 1);
        EXPECT_TRUE(Eventually([&] { return seen.Messages().size() == 4; }));
    }
    // Gone with its owner: the server no longer counts a subscriber on the channel.
    zv::redis::Client after(options);
    // Polled, since the server may notice the closed connection a little later.
    EXPECT_TRUE(Eventually([&] { return Publish(after, channel, "nobody") == 0; }));
}

TEST(RedisSubscriber, ARefusedPasswordIsADropNotASubscription) {
    ZV_REQUIRE_REDIS();
    zv::redis::Options options;
    options.port = redistest::SharedPort();
    options.password = "not-the-password";
    Seen seen;
    zv::redis::Subscriber subscriber(options, "zvtest:channel:" + redistest::Unique(),
                                     seen.Handlers());
    ASSERT_TRUE(Eventually([&] { return seen.drops == 1; }));
    // A login that failed must not have reported a subscription on the way.
    EXPECT_EQ(seen.subscriptions, 0);
}
