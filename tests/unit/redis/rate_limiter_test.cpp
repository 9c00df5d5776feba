/*
 * Covers the request limiter from its rate text to its counters in Redis. NewRateFromFormatted
 * turns a text such as "600-M" into a limit and a period; a Store is created from that rate, and
 * Take counts one request for an address. A script on the server does the counting, and the key's
 * expiry is the window, so a new window starts when the server drops the key. The returned state
 * tells the count, what remains, whether the limit was passed, and the reset time in Unix seconds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../support/eventually.hpp"
#include "app/middleware/rateLimiter/rate.hpp"
#include "app/middleware/rateLimiter/store.hpp"
#include "redis_test_support.hpp"

using rateLimiter::NewRateFromFormatted;

namespace {

// Uses the wall clock, because the reset times it is compared with are Unix seconds.
int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<rateLimiter::Store> MakeStore(const std::string& rate, std::string prefix) {
    auto r = NewRateFromFormatted(rate);
    EXPECT_TRUE(r.ok());
    auto store =
        rateLimiter::Store::Create(redistest::SharedClient(), std::move(prefix), r.value());
    EXPECT_TRUE(store.ok()) << (store ? "" : store.error().what());
    // ASSERT macros need a function that returns void, so a failure is handed on as a null pointer
    // and callers stop with ASSERT_NE.
    return store ? store.value() : nullptr;
}

}  // namespace

TEST(RateText, ParsesLimitAndPeriod) {
    struct Case {
        const char* text;
        int64_t limit;
        int64_t seconds;
    };
    // The period letter may be in either case, and a limit of 0 is valid.
    for (const Case& c : {Case{"600-M", 600, 60}, Case{"600-m", 600, 60}, Case{"1-S", 1, 1},
                          Case{"5-s", 5, 1}, Case{"10-H", 10, 3600}, Case{"7-h", 7, 3600},
                          Case{"1000-D", 1000, 86400}, Case{"3-d", 3, 86400}, Case{"0-M", 0, 60}}) {
        auto r = NewRateFromFormatted(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().what();
        EXPECT_EQ(r.value().Limit, c.limit) << c.text;
        EXPECT_EQ(r.value().Period.count(), c.seconds) << c.text;
        // Formatted keeps the text as given: "600-m" is not turned into "600-M".
        EXPECT_EQ(r.value().Formatted, c.text);
    }
}

TEST(RateText, RejectsWithTheFixedTexts) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The text must split at "-" into exactly two parts. "-5-M" gives three, so it is a format
    // error and not a negative limit, while "-M" gives two with an empty limit. The row of twenty
    // nines does not fit into 64 bits and is rejected instead of wrapping round.
    for (const Case& c : {
             Case{"600", "incorrect format '600'"},
             Case{"", "incorrect format ''"},
             Case{"600-M-1", "incorrect format '600-M-1'"},
             Case{"-5-M", "incorrect format '-5-M'"},
             Case{"600-X", "incorrect period 'X'"},
             Case{"600-", "incorrect period ''"},
             Case{"600-MM", "incorrect period 'MM'"},
             Case{"600-min", "incorrect period 'min'"},
             Case{"abc-M", "incorrect limit 'abc'"},
             Case{"-M", "incorrect limit ''"},
             Case{"6x0-M", "incorrect limit '6x0'"},
             Case{" 600-M", "incorrect limit ' 600'"},
             Case{"99999999999999999999-M", "incorrect limit '99999999999999999999'"},
         }) {
        auto r = NewRateFromFormatted(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().what(), c.error) << c.text;
    }
}

TEST(RateLimiterStore, SixHundredPassAndTheNextIsOverTheLimit) {
    ZV_REQUIRE_REDIS();
    const std::string prefix = "vo-ded-ide_61202_limiter_api_";
    auto store = MakeStore("600-M", prefix);
    ASSERT_NE(store, nullptr);
    const std::string address = "10.9.8." + redistest::Unique();
    auto c = redistest::SharedClient();
    // The key is the prefix, a colon and the address. It is removed first so that the count starts
    // at 1.
    c->Del({prefix + ":" + address});

    int64_t before = NowSeconds();
    rateLimiter::WindowState s;
    // The limit itself still passes: request 600 leaves remaining at 0 with reached false. Request
    // 601 is the first to set reached, and remaining then stays at 0 instead of going to -1.
    for (int i = 1; i <= 600; ++i) {
        auto r = store->Take(address);
        ASSERT_TRUE(r.ok()) << r.error().what();
        s = r.value();
        ASSERT_EQ(s.count, i);
        ASSERT_FALSE(s.reached) << i;
    }
    EXPECT_EQ(s.remaining, 0);
    auto over = store->Take(address);
    ASSERT_TRUE(over.ok());
    EXPECT_EQ(over.value().count, 601);
    EXPECT_TRUE(over.value().reached);
    EXPECT_EQ(over.value().remaining, 0);
    EXPECT_EQ(over.value().limit, 600);

    // The window began with the first request and lasts one minute.
    EXPECT_GE(over.value().resetUnixSeconds, before + 58);
    EXPECT_LE(over.value().resetUnixSeconds, NowSeconds() + 60);
    auto pttl = c->Command({"PTTL", prefix + ":" + address});
    EXPECT_GT(pttl.value().integer, 55000);
    EXPECT_LE(pttl.value().integer, 60000);
    c->Del({prefix + ":" + address});
}

TEST(RateLimiterStore, FirstRequestOfAWindowReportsTheFullPeriod) {
    ZV_REQUIRE_REDIS();
    auto store = MakeStore("3-H", "zvtest_limiter_api_");
    ASSERT_NE(store, nullptr);
    // The address contains colons, as IPv6 does, and has to work as part of the key.
    const std::string address = "::1-" + redistest::Unique();
    int64_t before = NowSeconds();
    auto r = store->Take(address);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().count, 1);
    // 3 allowed minus this request leaves 2.
    EXPECT_EQ(r.value().remaining, 2);
    EXPECT_GE(r.value().resetUnixSeconds, before + 3599);
    EXPECT_LE(r.value().resetUnixSeconds, NowSeconds() + 3600);
    redistest::SharedClient()->Del({store->KeyOf(address)});
}

TEST(RateLimiterStore, ANewWindowStartsAfterThePeriod) {
    ZV_REQUIRE_REDIS();
    auto store = MakeStore("2-S", "zvtest_limiter_api_");
    ASSERT_NE(store, nullptr);
    const std::string address = "192.0.2." + redistest::Unique();
    for (int i = 0; i < 2; ++i) ASSERT_FALSE(store->Take(address).value().reached);
    EXPECT_TRUE(store->Take(address).value().reached);
    // The window is the counter's life in Redis: it ends when the server lets the key expire.
    const auto key = store->KeyOf(address);
    auto c = redistest::SharedClient();
    // Polls for up to five seconds instead of sleeping one period, because the moment of expiry is
    // decided by the server's clock. The new counter needs no clean-up, as it expires after a
    // second too.
    ASSERT_TRUE(testsupport::Eventually(
        [&] {
            return c->Command({"EXISTS", key}).value().integer == 0;
        },
        std::chrono::seconds(5)));
    auto fresh = store->Take(address);
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(fresh.value().count, 1);
    EXPECT_FALSE(fresh.value().reached);
}

TEST(RateLimiterStore, CounterWithoutExpiryGetsOnePeriod) {
    ZV_REQUIRE_REDIS();
    auto store = MakeStore("10-M", "zvtest_limiter_api_");
    ASSERT_NE(store, nullptr);
    const std::string address = "198.51.100." + redistest::Unique();
    auto c = redistest::SharedClient();
    // A counter that never expires would keep its address blocked for good once over the limit.
    // Take has to continue from 4 to 5 and also give the key a full period.
    ASSERT_TRUE(c->Set(store->KeyOf(address), "4").ok());  // no expiry
    int64_t before = NowSeconds();
    auto r = store->Take(address);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().count, 5);
    EXPECT_GE(r.value().resetUnixSeconds, before + 59);
    EXPECT_LE(r.value().resetUnixSeconds, NowSeconds() + 60);
    EXPECT_GT(c->Command({"TTL", store->KeyOf(address)}).value().integer, 0);
    c->Del({store->KeyOf(address)});
}

TEST(RateLimiterStore, ReloadsItsScriptWhenTheServerLostIt) {
    ZV_REQUIRE_REDIS();
    auto store = MakeStore("10-M", "zvtest_limiter_api_");
    ASSERT_NE(store, nullptr);
    const std::string address = "203.0.113." + redistest::Unique();
    ASSERT_TRUE(store->Take(address).ok());
    auto c = redistest::SharedClient();
    ASSERT_TRUE(c->Command({"SCRIPT", "FLUSH"}).ok());
    auto r = store->Take(address);
    ASSERT_TRUE(r.ok()) << r.error().what();
    // SCRIPT FLUSH removes scripts but no keys, so the first request is still counted. Exactly 2
    // also shows that the retry did not count the second request twice.
    EXPECT_EQ(r.value().count, 2);
    c->Del({store->KeyOf(address)});
}

TEST(RateLimiterStore, ConcurrentRequestsAreAllCounted) {
    ZV_REQUIRE_REDIS();
    // The limit is far above the 1200 requests sent, so it plays no part here.
    auto store = MakeStore("100000-M", "zvtest_limiter_api_");
    ASSERT_NE(store, nullptr);
    const std::string address = "10.1.1." + redistest::Unique();
    std::atomic<int> failures{0};
    std::atomic<int64_t> highest{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 150; ++i) {
                auto r = store->Take(address);
                if (!r) {
                    ++failures;
                    continue;
                }
                int64_t seen = highest.load();
                // Keeps the highest count seen by the threads. A failed exchange reloads seen, so
                // the loop ends once this count is stored or another thread has stored one at
                // least as high.
                while (r.value().count > seen &&
                       !highest.compare_exchange_weak(seen, r.value().count)) {
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // 8 threads with 150 requests each make 1200. Two requests that read the same old value would
    // leave the highest count below that.
    EXPECT_EQ(highest.load(), 1200);
    EXPECT_EQ(redistest::SharedClient()->Get(store->KeyOf(address)).value(), "1200");
    redistest::SharedClient()->Del({store->KeyOf(address)});
}

TEST(RateLimiterStore, CreationFailsWhenRedisIsUnreachable) {
    zv::redis::Options o;
    o.port = redistest::FreePort();
    // Create already talks to the server, so a bad address shows up here and not at the first
    // Take. No running server is needed for this test.
    auto store = rateLimiter::Store::Create(std::make_shared<zv::redis::Client>(o),
                                            "p_limiter_api_", NewRateFromFormatted("1-S").value());
    ASSERT_FALSE(store.ok());
    EXPECT_NE(store.error().what().find("Connection refused"), std::string::npos);
}
