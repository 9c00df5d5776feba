/*
 * Runs the Redis start-up functions against real servers and checks which keys they clear and how
 * they report failure. InitializeRedis connects, clears this program's keys and then raises the
 * global RedisConnectSuccess flag; InitializeRateLimiterRedis connects and leaves the keys alone.
 * A failed connection comes back as an error result, but a failed clearing is thrown. The flag is
 * shared by the whole process, so the tests that check it set it to false first.
 */
#include "bootstraps/redisBootstrap/redis_bootstrap.hpp"

#include <gtest/gtest.h>

#include "global/application.hpp"
#include "global/redis_key.hpp"
#include "redis_test_support.hpp"

namespace {

// EXISTS with one key answers with the integer 1 or 0.
bool Exists(zv::redis::Client& c, const std::string& key) {
    return c.Command({"EXISTS", key}).value().integer == 1;
}

}  // namespace

TEST(RedisBootstrap, ClearsEveryKeyOfThisProgramAndKeepsOthers) {
    ZV_REQUIRE_REDIS();
    auto c = redistest::SharedClient();
    // The numbers after the common text differ (61203, 61202, and 8081 below), so the clearing
    // must not be tied to a single full prefix.
    const std::vector<std::string> program{
        "vo-ded-ide_61203_setting_of_site",
        "vo-ded-ide_61202_login_failures:ip:10.0.0.1",
    };
    // Blacklist entries outlive a restart; keys of other programs are not ours.
    const std::vector<std::string> kept{
        "refresh_token_lock", "other_app_key",
        "vo-ded-ide_61202_jwt_black_list:0cc175b9c0f1b6a831c399e269772661"};
    for (const auto& k : program) ASSERT_TRUE(c->Set(k, "x").ok());
    // The 300-second expiry lets these keys vanish even if an assertion ends the test before the
    // Del at the bottom.
    for (const auto& k : kept) ASSERT_TRUE(c->Set(k, "x", 300).ok());
    // Far more than one SCAN page of matching keys.
    std::vector<std::string> many;
    for (int i = 0; i < 35; ++i)
        many.push_back("vo-ded-ide_8081_limiter_api_:10.0.0." + std::to_string(i));
    for (const auto& k : many) ASSERT_TRUE(c->Set(k, "1", 300).ok());

    global::App().Config.Install.RedisConnectSuccess.store(false);
    auto client = redisBootstrap::InitializeRedis("127.0.0.1", redistest::SharedPort(), "");
    ASSERT_TRUE(client.ok()) << client.error().what();
    ASSERT_NE(client.value(), nullptr);
    EXPECT_TRUE(global::App().Config.Install.RedisConnectSuccess.load());

    for (const auto& k : program) EXPECT_FALSE(Exists(*c, k)) << k;
    for (const auto& k : many) EXPECT_FALSE(Exists(*c, k)) << k;
    for (const auto& k : kept) EXPECT_TRUE(Exists(*c, k)) << k;
    // Of the names that share the program's prefix, just the blacklist key may remain, which is
    // the last entry of kept. The comparison covers the whole server, so a test that creates such
    // keys at the same time would break it.
    EXPECT_EQ(c->Scan("vo-ded-ide*", 10).value(), std::vector<std::string>{kept.back()});
    c->Del(kept);
}

TEST(RedisBootstrap, RateLimiterClientClearsNothing) {
    ZV_REQUIRE_REDIS();
    auto c = redistest::SharedClient();
    const std::string key = "vo-ded-ide_61202_setting_of_site";
    ASSERT_TRUE(c->Set(key, "{}", 60).ok());
    auto client =
        redisBootstrap::InitializeRateLimiterRedis("127.0.0.1", redistest::SharedPort(), "");
    ASSERT_TRUE(client.ok()) << client.error().what();
    EXPECT_TRUE(Exists(*c, key));
    c->Del({key});
}

TEST(RedisBootstrap, PingFailureGivesTheErrorAndNoClient) {
    ZV_REQUIRE_REDIS();
    global::App().Config.Install.RedisConnectSuccess.store(false);
    // The shared server has no password, so offering one makes it refuse the login. The server
    // answers here, in contrast to the second half, where nothing listens on the port.
    auto main = redisBootstrap::InitializeRedis("127.0.0.1", redistest::SharedPort(), "pw");
    ASSERT_FALSE(main.ok());
    EXPECT_TRUE(main.error().what().starts_with("ERR AUTH")) << main.error().what();
    EXPECT_FALSE(global::App().Config.Install.RedisConnectSuccess.load());

    int port = redistest::FreePort();
    auto limiter = redisBootstrap::InitializeRateLimiterRedis("127.0.0.1", port, "");
    ASSERT_FALSE(limiter.ok());
    EXPECT_EQ(limiter.error().what(),
              "redis 127.0.0.1:" + std::to_string(port) + ": Connection refused");
}

TEST(RedisBootstrap, PasswordProtectedServerConnectsWithTheRightPassword) {
    ZV_REQUIRE_REDIS();
    redistest::PrivateServer server(redistest::FreePort(), "s3cret");
    auto client = redisBootstrap::InitializeRateLimiterRedis("127.0.0.1", server.port(), "s3cret");
    ASSERT_TRUE(client.ok()) << client.error().what();
    EXPECT_TRUE(client.value()->Ping().ok());
}

TEST(RedisBootstrap, FailedKeyWalkIsAnUnexpectedFailure) {
    ZV_REQUIRE_REDIS();
    redistest::PrivateServer server(redistest::FreePort(), "");
    zv::redis::Options o;
    o.port = server.port();
    // PING stays allowed, SCAN is refused.
    ASSERT_TRUE(zv::redis::Client(o).Command({"ACL", "SETUSER", "default", "-scan"}).ok());

    global::App().Config.Install.RedisConnectSuccess.store(false);
    try {
        (void)redisBootstrap::InitializeRedis("127.0.0.1", server.port(), "");
        // Reaching this line means the call returned normally. Without it the test would pass when
        // nothing is thrown.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("执行清空Redis缓存报错啦：NOPERM"))
            << e.what();
    }
    // The flag must not be raised before the key walk has succeeded.
    EXPECT_FALSE(global::App().Config.Install.RedisConnectSuccess.load());
}

TEST(RedisKey, JoinsThePrefixAndTheName) {
    auto& app = global::App().Config.App;
    // The prefix is process-wide configuration and is put back below. EXPECT_EQ does not leave the
    // function, so that happens on a mismatch too.
    std::string saved = app.RedisKeyPrefix;
    app.RedisKeyPrefix = "vo-ded-ide_61202";
    EXPECT_EQ(global::Key("setting_of_site"), "vo-ded-ide_61202_setting_of_site");
    app.RedisKeyPrefix = saved;
}
