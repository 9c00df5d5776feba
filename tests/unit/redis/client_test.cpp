/*
 * Exercises the Redis client and its connection pool against live servers: plain commands,
 * scripts, logins, restarts and waiting for a connection. Results have two levels: ok() tells
 * whether the command went through, and the value then tells what the server said, so a missing
 * key or a refused NX write is still a success. Server errors are expected word for word, because
 * helpers such as IsNoScript decide by that text. Tests on the shared server use random key names,
 * and those that need a password or a restart start a private one.
 */
#include "platform/redis/client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/redis/errors.hpp"
#include "redis_test_support.hpp"

using zv::redis::Value;

namespace {

int64_t Ttl(zv::redis::Client& c, const std::string& key) {
    auto r = c.Command({"TTL", key});
    EXPECT_TRUE(r.ok()) << (r ? "" : r.error().what());
    // TTL itself answers -1 for a key without expiry and -2 for a missing key, so -100 cannot be
    // mistaken for a real reply.
    return r ? r.value().integer : -100;
}

}  // namespace

TEST(RedisClient, GetTellsMissingFromStoredAndFromErrors) {
    ZV_REQUIRE_REDIS();
    auto c = redistest::SharedClient();
    std::string key = "zvtest:get:" + redistest::Unique();

    auto missing = c->Get(key);
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing.value().has_value());

    // The length is given because the constructor would otherwise stop at the zero byte. The value
    // also holds CR LF, which ends lines in the Redis protocol, so the client has to go by length
    // and not search for the line end.
    std::string binary("a\0b\r\n", 5);
    ASSERT_TRUE(c->Set(key, binary).ok());
    auto stored = c->Get(key);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value(), binary);

    // A key of another type is a server error, not "missing".
    std::string list = "zvtest:list:" + redistest::Unique();
    ASSERT_TRUE(c->Command({"RPUSH", list, "x"}).ok());
    auto wrong = c->Get(list);
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().what(),
              "WRONGTYPE Operation against a key holding the wrong kind of value");
    c->Del({key, list});
}

TEST(RedisClient, SetWithExpiryAndOnlyIfAbsent) {
    ZV_REQUIRE_REDIS();
    auto c = redistest::SharedClient();
    std::string key = "zvtest:set:" + redistest::Unique();

    // The last argument asks for NX: write just when the key is absent. The value of the result
    // tells whether the write took place.
    auto first = c->Set(key, "one", 100, true);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first.value());
    int64_t ttl = Ttl(*c, key);
    // Five seconds of slack for a slow run between SET and TTL.
    EXPECT_GT(ttl, 95);
    EXPECT_LE(ttl, 100);

    // Losing to an existing key is an ordinary answer: the result is ok, its value is false, and
    // "one" stays stored.
    auto second = c->Set(key, "two", 100, true);
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second.value());
    EXPECT_EQ(c->Get(key).value(), "one");

    // Without NX the value is replaced; expiry 0 means none.
    auto plain = c->Set(key, "three", 0);
    ASSERT_TRUE(plain.ok());
    EXPECT_TRUE(plain.value());
    EXPECT_EQ(c->Get(key).value(), "three");
    // -1 means no expiry, so the plain write also removed the 100 seconds set by the first one.
    EXPECT_EQ(Ttl(*c, key), -1);
    c->Del({key});
}

TEST(RedisClient, DelOfManyAndScanWalksEveryPage) {
    ZV_REQUIRE_REDIS();
    auto c = redistest::SharedClient();
    std::string prefix = "zvtest:scan:" + redistest::Unique() + ":";
    std::set<std::string> made;
    for (int i = 0; i < 57; ++i) {
        made.insert(prefix + std::to_string(i));
        ASSERT_TRUE(c->Set(prefix + std::to_string(i), "v").ok());
    }
    // Lies outside the prefix, so it would show up in the comparison below if the pattern were
    // ignored.
    ASSERT_TRUE(c->Set("zvtest:other:" + redistest::Unique(), "v", 60).ok());

    // With a page hint of 10, the 57 keys take several rounds of the cursor.
    auto found = c->Scan(prefix + "*", 10);
    ASSERT_TRUE(found.ok()) << found.error().what();
    // SCAN promises no order and may repeat a key, hence the comparison as sets. A repeated name
    // does not disturb the count below either, since DEL counts a key once.
    EXPECT_EQ(std::set<std::string>(found.value().begin(), found.value().end()), made);

    auto removed = c->Del(found.value());
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(removed.value(), 57);
    EXPECT_TRUE(c->Scan(prefix + "*", 10).value().empty());
    // The server rejects DEL without keys, so this 0 has to come from the client itself.
    EXPECT_EQ(c->Del({}).value(), 0);
}

TEST(RedisClient, EvalFallsBackToTheFullScriptAfterFlush) {
    ZV_REQUIRE_REDIS();
    auto c = redistest::SharedClient();
    // The reply mixes two strings and an integer, which checks that array elements keep their own
    // kinds: text for the first two, integer for the 7.
    zv::redis::Script script("return {KEYS[1], ARGV[1], 7}");
    EXPECT_EQ(script.Sha(), zv::redis::Sha1Hex(script.Source()));

    ASSERT_TRUE(c->Command({"SCRIPT", "FLUSH"}).ok());
    // EvalSha sends the digest alone and reports the server's refusal. The fallback to the full
    // source belongs to Eval, called next.
    auto unknown = c->EvalSha(script.Sha(), {"k"}, {"a"});
    ASSERT_FALSE(unknown.ok());
    EXPECT_TRUE(zv::redis::IsNoScript(unknown.error().what())) << unknown.error().what();

    auto r = c->Eval(script, {"k"}, {"a"});
    ASSERT_TRUE(r.ok()) << r.error().what();
    ASSERT_EQ(r.value().kind, Value::Kind::Array);
    ASSERT_EQ(r.value().elements.size(), 3u);
    EXPECT_EQ(r.value().elements[0].text, "k");
    EXPECT_EQ(r.value().elements[1].text, "a");
    EXPECT_EQ(r.value().elements[2].integer, 7);

    // EVAL cached it: the digest now works, and matches what SCRIPT LOAD reports.
    EXPECT_TRUE(c->EvalSha(script.Sha(), {"k"}, {"a"}).ok());
    auto loaded = c->ScriptLoad(script.Source());
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value(), script.Sha());

    // A script's own error comes back as the server wrote it.
    auto failing = c->Eval(zv::redis::Script("return redis.error_reply('MYERR broken')"), {}, {});
    ASSERT_FALSE(failing.ok());
    EXPECT_EQ(failing.error().what(), "MYERR broken");
}

TEST(RedisClient, ManyThreadsShareTheBoundedPool) {
    ZV_REQUIRE_REDIS();
    zv::redis::Options o;
    o.port = redistest::SharedPort();
    // Eight threads compete for three connections, so most of them have to wait for one to be
    // handed back.
    o.poolSize = 3;
    zv::redis::Client c(o);
    std::string key = "zvtest:pool:" + redistest::Unique();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (!c.Command({"INCR", key}).ok()) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // 8 threads with 200 increments each give 1600. INCR is atomic on the server, so a lower
    // number would mean a lost command and a higher one a command sent twice.
    EXPECT_EQ(c.Get(key).value(), "1600");
    // The pool never opened more than its bound: count the server's connections that ran INCR.
    auto clients = c.Command({"CLIENT", "LIST"});
    ASSERT_TRUE(clients.ok());
    size_t incr = 0;
    // Counts the matches: each round searches from at, and ++at steps past the start of the last
    // hit. CLIENT LIST shows the latest command of a connection, so the one that asked for the
    // list no longer counts as INCR.
    for (size_t at = 0; (at = clients.value().text.find("cmd=incr", at)) != std::string::npos;
         ++at) {
        ++incr;
    }
    EXPECT_GE(incr, 1u);
    EXPECT_LE(incr, 3u);
    c.Del({key});
}

TEST(RedisClient, ClosedClientRefusesCommands) {
    ZV_REQUIRE_REDIS();
    // SharedClient builds a new client per call, so closing this one does not affect other tests.
    auto c = redistest::SharedClient();
    ASSERT_TRUE(c->Ping().ok());
    c->Close();
    auto s = c->Ping();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().what(), "redis: client is closed");
}

// Needs no server, so it runs without ZV_REQUIRE_REDIS.
TEST(RedisClient, UnreachableServerFailsWithinTheConnectBound) {
    zv::redis::Options o;
    o.port = redistest::FreePort();  // nothing listens there
    zv::redis::Client c(o);
    auto s = c.Ping();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().what(),
              "redis 127.0.0.1:" + std::to_string(o.port) + ": Connection refused");
}

TEST(RedisClient, PasswordErrorsKeepTheServersText) {
    ZV_REQUIRE_REDIS();
    // AUTH against the shared server, which has no password.
    auto noPassword = redistest::SharedClient("secret")->Ping();
    ASSERT_FALSE(noPassword.ok());
    EXPECT_EQ(noPassword.error().what(),
              "ERR AUTH <password> called without any password configured for the default "
              "user. Are you sure your configuration is correct?");
    EXPECT_TRUE(zv::redis::IsAuthWithoutPassword(noPassword.error().what()));
    EXPECT_TRUE(zv::redis::IsAuthWithoutPassword("ERR Client sent AUTH, but no password is set"));

    // A login can fail in several ways, and the texts keep them apart: a password offered to a
    // server without one, a wrong password, and no login at all. IsAuthWithoutPassword must accept
    // the first and reject the second.
    redistest::PrivateServer server(redistest::FreePort(), "right-password");
    zv::redis::Options o;
    o.port = server.port();
    o.password = "wrong-password";
    auto wrong = zv::redis::Client(o).Ping();
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().what(),
              "WRONGPASS invalid username-password pair or user is disabled.");
    EXPECT_FALSE(zv::redis::IsAuthWithoutPassword(wrong.error().what()));

    o.password = "";
    auto none = zv::redis::Client(o).Ping();
    ASSERT_FALSE(none.ok());
    // NOAUTH answers a command on a connection that has not logged in, unlike WRONGPASS, which
    // answers a failed login.
    EXPECT_EQ(none.error().what(), "NOAUTH Authentication required.");

    o.password = "right-password";
    EXPECT_TRUE(zv::redis::Client(o).Ping().ok());
}

TEST(RedisClient, PooledConnectionsSurviveAServerRestart) {
    ZV_REQUIRE_REDIS();
    redistest::PrivateServer server(redistest::FreePort(), "");
    zv::redis::Options o;
    o.port = server.port();
    zv::redis::Client c(o);
    ASSERT_TRUE(c.Ping().ok());  // leaves one idle connection
    // The idle connection is now dead, though the pool still holds it. The Ping after the restart
    // has to get past it and succeed without the caller seeing an error.
    server.Stop();
    ASSERT_TRUE(server.Start());
    auto s = c.Ping();
    EXPECT_TRUE(s.ok()) << s.error().what();
}

TEST(RedisPool, WaitsForAFreeConnectionWithinItsBound) {
    ZV_REQUIRE_REDIS();
    zv::redis::Options o;
    o.port = redistest::SharedPort();
    o.poolSize = 1;
    o.poolTimeout = std::chrono::milliseconds(200);
    zv::redis::Pool pool(o);
    {
        auto held = pool.Acquire();
        ASSERT_TRUE(held.ok());
        // The pool was empty, so this connection was newly opened.
        EXPECT_FALSE(held.value().reused());
        auto start = std::chrono::steady_clock::now();
        // The single connection is out on lease, so this call blocks for the 200 ms of poolTimeout
        // and then fails. The check for 190 ms leaves a little room for timer rounding.
        auto refused = pool.Acquire();
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().what(), "redis: connection pool timeout");
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));

        // A lease handed back while another thread waits is taken over.
        std::thread waiter([&] {
            auto next = pool.Acquire();
            ASSERT_TRUE(next.ok());
            EXPECT_TRUE(next.value().reused());
        });
        // Gives the waiter time to block, while staying well under its 200 ms limit. The next line
        // moves the lease into a short-lived object whose end hands the connection back, and the
        // waiter then gets that same connection, so reused() is true.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        { auto drop = std::move(held).value(); }
        waiter.join();
    }
}
