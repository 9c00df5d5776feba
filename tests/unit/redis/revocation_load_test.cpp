#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/common/jwtService/jwt_service.hpp"
#include "app/services/common/jwtService/revocation_feed.hpp"
#include "global/application.hpp"
#include "redis_test_support.hpp"
#include "utils/md5/md5.hpp"

// The blacklist as a restarted instance finds it in Redis: entries with and without expiry, in
// more than one round trip's worth of keys, and values that are no time.
TEST(RevocationLoad, LearnsEveryEntryTheBlacklistHolds) {
    ZV_REQUIRE_REDIS();
    auto client = redistest::SharedClient();
    auto& app = global::App().Config.App;
    const std::string saved = app.RedisKeyPrefix;
    app.RedisKeyPrefix = "zvtest_revocations_" + redistest::Unique();
    const int64_t now = common::jwtService::NowSeconds();

    std::vector<std::string> tokens;
    std::vector<std::vector<std::string>> writes;
    for (int i = 0; i < 700; ++i) {
        tokens.push_back("token-" + std::to_string(i));
        const std::string key = common::jwtService::Tokens.getBlackListKey(tokens.back());
        if (i % 2 == 0) {
            writes.push_back({"SET", key, std::to_string(now - 5), "EX", "600"});
        } else {
            writes.push_back({"SET", key, std::to_string(now - 5)});
        }
    }
    const std::string notATime = "token-not-a-time";
    writes.push_back(
        {"SET", common::jwtService::Tokens.getBlackListKey(notATime), "yesterday", "EX", "600"});
    ASSERT_TRUE(client->Pipeline(writes).ok());

    for (const auto& t : tokens) ASSERT_FALSE(common::jwtService::RevokedHere(t, now));
    ASSERT_TRUE(common::jwtService::LoadRevocations(*client, now).ok());
    for (const auto& t : tokens) EXPECT_TRUE(common::jwtService::RevokedHere(t, now)) << t;
    EXPECT_FALSE(common::jwtService::RevokedHere(notATime, now));
    EXPECT_FALSE(common::jwtService::RevokedHere("token-never-logged-out", now));
    // The entries with expiry lapse with it; the others stay.
    EXPECT_FALSE(common::jwtService::RevokedHere(tokens[0], now + 600));
    EXPECT_TRUE(common::jwtService::RevokedHere(tokens[1], now + 600));

    std::vector<std::string> keys;
    for (const auto& w : writes) keys.push_back(w[1]);
    client->Del(keys);
    app.RedisKeyPrefix = saved;
}
