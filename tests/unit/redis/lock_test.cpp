/*
 * Tests the Redis lock that is reached through the client in the application context. Get writes
 * the owner's text under the lock name if the name is free, and Release runs a script that deletes
 * the key just when the stored text is still the caller's own. The fixture must therefore store a
 * client before a lock is used and clear it afterwards. Both calls answer with a plain bool, so an
 * unreachable server looks the same as a lock held by someone else.
 */
#include "global/lock.hpp"

#include <gtest/gtest.h>

#include "global/application.hpp"
#include "platform/redis/script.hpp"
#include "redis_test_support.hpp"

namespace {

// Puts a client into the application context for one test and takes it out again.
class LockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a server the client stays null, and the test body then skips itself before it
        // uses the client.
        if (redistest::SharedPort() == 0) return;
        client = redistest::SharedClient();
        global::App().Redis.store(client);
    }
    void TearDown() override { global::App().Redis.store(nullptr); }

    int64_t Ttl(const std::string& key) { return client->Command({"TTL", key}).value().integer; }

    std::shared_ptr<zv::redis::Client> client;
};

}  // namespace

TEST(LockScript, IsTheFixedCompareAndDeleteText) {
    // Length and digest together pin the script byte for byte, so even a change of whitespace
    // fails here. The digest is also the name under which the server caches the script.
    const std::string& s = global::ReleaseLockScript();
    EXPECT_EQ(s.size(), 105u);
    EXPECT_EQ(zv::redis::Sha1Hex(s), "9d761e4bd99899f491ddaaabca66dfdde355ef99");
}

TEST_F(LockTest, OneHolderAtATimeAndOnlyTheOwnerReleases) {
    ZV_REQUIRE_REDIS();
    const std::string name = "zvtest_lock_" + redistest::Unique();
    global::lock first{name, "OWNERAAAAAAAAAAA", 30};
    global::lock second{name, "OWNERBBBBBBBBBBB", 30};

    ASSERT_TRUE(first.Get());
    int64_t ttl = Ttl(name);
    EXPECT_GT(ttl, 25);
    EXPECT_LE(ttl, 30);
    EXPECT_FALSE(second.Get());

    // The key exists but holds the first owner's text, so the script leaves it alone. An
    // unconditional delete would let one holder drop another's lock.
    EXPECT_FALSE(second.Release());
    EXPECT_EQ(client->Get(name).value(), "OWNERAAAAAAAAAAA");

    EXPECT_TRUE(first.Release());
    EXPECT_FALSE(client->Get(name).value().has_value());
    EXPECT_FALSE(first.Release());  // nothing left to release

    EXPECT_TRUE(second.Get());
    EXPECT_TRUE(second.Release());
}

TEST_F(LockTest, ZeroSecondsMeansNoExpiry) {
    ZV_REQUIRE_REDIS();
    global::lock l{"zvtest_lock_" + redistest::Unique(), "me", 0};
    ASSERT_TRUE(l.Get());
    // -1 is the server's answer for a key without expiry; such a lock stays until it is released.
    EXPECT_EQ(Ttl(l.name), -1);
    EXPECT_TRUE(l.Release());
}

TEST_F(LockTest, ReleaseWorksWhenTheServerForgotTheScript) {
    ZV_REQUIRE_REDIS();
    global::lock l{"zvtest_lock_" + redistest::Unique(), "me", 30};
    ASSERT_TRUE(l.Get());
    ASSERT_TRUE(client->Command({"SCRIPT", "FLUSH"}).ok());
    // The cached script is gone, so running it by digest alone would fail; Release has to send the
    // source again.
    EXPECT_TRUE(l.Release());
    EXPECT_FALSE(client->Get(l.name).value().has_value());
}

TEST_F(LockTest, UnreachableRedisNeitherTakesNorReleases) {
    ZV_REQUIRE_REDIS();
    zv::redis::Options o;
    o.port = redistest::FreePort();
    global::App().Redis.store(std::make_shared<zv::redis::Client>(o));
    global::lock l{"zvtest_lock_" + redistest::Unique(), "me", 30};
    EXPECT_FALSE(l.Get());
    EXPECT_FALSE(l.Release());
    // Second case: no client in the context at all. Get and Release must answer false here as
    // well.
    global::App().Redis.store(nullptr);
    EXPECT_FALSE(l.Get());
    EXPECT_FALSE(l.Release());
}
