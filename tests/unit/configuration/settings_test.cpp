#include "configuration/settings.hpp"
#include "configuration/server_options.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace configuration {
namespace {

using Environment = std::map<std::string, std::string>;

SettingsReading Read(const Environment& env) {
    return ReadSettings([&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

Deployment Values(const Environment& env) {
    auto read = Read(env);
    EXPECT_EQ(read.refusals, std::vector<std::string>{});
    return read.values;
}

TEST(Settings, NamesAreUniqueZvVariables) {
    std::set<std::string> seen;
    for (const auto& s : Settings()) {
        EXPECT_TRUE(std::string_view(s.name).starts_with("ZV_")) << s.name;
        EXPECT_TRUE(seen.insert(s.name).second) << s.name << " is declared twice";
    }
}

TEST(Settings, UnsetOrEmptyTakesEveryDefault) {
    const Deployment unset = Values({});
    EXPECT_EQ(unset.HttpWorkers, 64);
    EXPECT_EQ(unset.HttpMaxBodyBytes, 1 << 20);
    EXPECT_EQ(unset.HttpDrainSeconds, 0);
    EXPECT_EQ(unset.MemoryTrimSeconds, 10);
    EXPECT_TRUE(unset.Diagnostics);
    EXPECT_FALSE(unset.RequestIds);
    EXPECT_FALSE(unset.HttpDiagnosticRoutes);
    EXPECT_EQ(unset.AdminEmail, "admin@example.com");
    EXPECT_EQ(unset.HttpTemporaryDir, "storage/tmp");
    EXPECT_EQ(unset.ShortVideoPrefixes,
              (std::vector<std::string>{"https://v.douyin.com", "https://v.kuaishou.com",
                                        "https://h5.pipix.com"}));
    EXPECT_EQ(unset.RandomVideoLinks.substr(0, 44),
              "https://media.example.com/videos/001.mp4 \nht");
    EXPECT_EQ(unset.AesKey, "");
    EXPECT_EQ(unset.MetricsListen, "");
    EXPECT_EQ(unset.TrustedProxies, "");
    EXPECT_EQ(unset.EmbedOrigins, std::vector<std::string>{});

    Environment empty;
    for (const auto& s : Settings()) empty[s.name] = "";
    EXPECT_EQ(Values(empty), unset);
}

TEST(Settings, TakesValuesOfTheirForm) {
    const Deployment d = Values({
        {"ZV_REQUEST_IDS", "yes"},
        {"ZV_DIAGNOSTICS", "off"},
        {"ZV_HTTP_DIAGNOSTIC_ROUTES", "TRUE"},
        {"ZV_HTTP_DRAIN_SECONDS", "20"},
        {"ZV_MEMORY_TRIM_SECONDS", "0"},  // never
        {"ZV_HTTP_WORKERS", "4096"},
        {"ZV_METRICS_LISTEN", "[::1]:9464"},
        {"ZV_TRUSTED_PROXIES", "127.0.0.1, 10.0.0.0/8 fd00::/8"},
        {"ZV_HTTP_LISTEN_ADDRESS", "127.0.0.11"},
        {"ZV_AES_KEY", "0123456789abcdef"},
        {"ZV_PUBLIC_URL", "https://chat.example.com"},
        {"ZV_SHORT_VIDEO_PREFIXES", "https://a.example,,http://b.example"},
        {"ZV_SEED_MAIL_DOMAIN", "mail.example.org"},
        {"ZV_SITE_KEYWORDS", " anything, at all "},
        {"ZV_EMBED_ORIGINS", "https://Shop.example:443/, http://127.0.0.2:8080"},
    });
    EXPECT_TRUE(d.RequestIds);
    EXPECT_FALSE(d.Diagnostics);
    EXPECT_TRUE(d.HttpDiagnosticRoutes);
    EXPECT_EQ(d.HttpDrainSeconds, 20);
    EXPECT_EQ(d.MemoryTrimSeconds, 0);
    EXPECT_EQ(d.HttpWorkers, 4096);
    EXPECT_EQ(d.MetricsListen, "[::1]:9464");
    EXPECT_EQ(d.TrustedProxies, "127.0.0.1, 10.0.0.0/8 fd00::/8");
    EXPECT_EQ(d.HttpListenAddress, "127.0.0.11");
    EXPECT_EQ(d.AesKey, "0123456789abcdef");
    EXPECT_EQ(d.PublicUrl, "https://chat.example.com");
    EXPECT_EQ(d.ShortVideoPrefixes,
              (std::vector<std::string>{"https://a.example", "http://b.example"}));
    EXPECT_EQ(d.SeedMailDomain, "mail.example.org");
    EXPECT_EQ(d.SiteKeywords, " anything, at all ");
    EXPECT_EQ(d.EmbedOrigins,
              (std::vector<std::string>{"https://shop.example", "http://127.0.0.2:8080"}));
}

// A refused value of each setting that has a form; the refusal names the variable and its form.
TEST(Settings, RefusesValuesNotOfTheirForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"ZV_METRICS_LISTEN", "127.0.0.1:99999"},
        {"ZV_METRICS_LISTEN", "127.0.0.1"},
        {"ZV_TRUSTED_PROXIES", "10.0.0.0/08"},
        {"ZV_TRUSTED_PROXIES", "10.0.0.0/33"},
        {"ZV_REQUEST_IDS", "enabled"},
        {"ZV_DIAGNOSTICS", "2"},
        {"ZV_HTTP_DIAGNOSTIC_ROUTES", "y"},
        {"ZV_HTTP_DRAIN_SECONDS", "-5"},
        {"ZV_HTTP_DRAIN_SECONDS", "abc"},
        {"ZV_HTTP_DRAIN_SECONDS", "3601"},
        {"ZV_HTTP_WORKERS", "0"},
        {"ZV_HTTP_WORKERS", "064"},
        {"ZV_HTTP_QUEUE_LENGTH", "1k"},
        {"ZV_HTTP_OUTGOING_CALLS", "0"},
        {"ZV_HTTP_MAX_CONNECTIONS", "1000001"},
        {"ZV_HTTP_MAX_BODY_BYTES", "1.5"},
        {"ZV_HTTP_MAX_UPLOAD_BYTES", "0"},
        {"ZV_HTTP_MAX_BODIES_IN_FLIGHT_BYTES", "-1"},
        {"ZV_HTTP_MAX_HEADER_BYTES", "100"},
        {"ZV_HTTP_HEADER_TIMEOUT_SECONDS", "0"},
        {"ZV_HTTP_BODY_TIMEOUT_SECONDS", "30s"},
        {"ZV_HTTP_WRITE_TIMEOUT_SECONDS", " 60"},
        {"ZV_HTTP_IDLE_TIMEOUT_SECONDS", "86401"},
        {"ZV_HTTP_MIN_BYTES_PER_SECOND", "0"},
        {"ZV_POOL_WAIT_MS", "0"},
        {"ZV_BACKEND_DEADLINE_MS", "5e3"},
        {"ZV_IMAGE_MAX_PIXELS", "0"},
        {"ZV_FETCH_TIMEOUT_SECONDS", "0"},
        {"ZV_FETCH_MAX_BYTES", "99999999999"},
        {"ZV_IP_LOCATION_TIMEOUT_SECONDS", "+5"},
        {"ZV_MEMORY_TRIM_SECONDS", "-1"},
        {"ZV_HTTP_LISTEN_ADDRESS", "localhost"},
        {"ZV_PUBLIC_URL", "chat.example.com"},
        {"ZV_QUOTE_SERVICE_URL", "ftp://quotes.example.com"},
        {"ZV_PRODUCT_PAGE_URL", "https://"},
        {"ZV_SUPPORT_URL", "/support"},
        {"ZV_IP_LOCATION_URL", "apis.map.qq.com"},
        {"ZV_SHORT_VIDEO_PREFIXES", "https://v.douyin.com, https://v.kuaishou.com"},
        {"ZV_ADMIN_EMAIL", "admin"},
        {"ZV_SEED_MAIL_DOMAIN", "@example.com"},
        {"ZV_AES_KEY", "fifteen-bytes!!"},
        {"ZV_EMBED_ORIGINS", "https://shop.example/chat"},
        {"ZV_EMBED_ORIGINS", "https://shop.example 'unsafe-inline'"},
    };
    for (const auto& [name, value] : cases) {
        auto read = Read({{name, value}});
        ASSERT_EQ(read.refusals.size(), 1u) << name << "=" << value;
        const std::string& refusal = read.refusals[0];
        EXPECT_TRUE(refusal.starts_with(std::string(name) + ": ")) << refusal;
        const auto& list = Settings();
        auto s = std::find_if(list.begin(), list.end(),
                              [&](const auto& s) { return s.name == std::string_view(name); });
        ASSERT_NE(s, list.end());
        EXPECT_NE(refusal.find("it takes " + s->form), std::string::npos) << refusal;
    }
}

TEST(Settings, ARefusalNeverQuotesTheValue) {
    auto read = Read({{"ZV_AES_KEY", "secret-17-bytes!!"}});
    ASSERT_EQ(read.refusals.size(), 1u);
    EXPECT_EQ(read.refusals[0], "ZV_AES_KEY: the value is refused; it takes exactly 16 bytes");
}

TEST(Settings, EveryRefusalIsReportedAtOnce) {
    auto read = Read(
        {{"ZV_HTTP_WORKERS", "many"}, {"ZV_REQUEST_IDS", "sure"}, {"ZV_HTTP_DRAIN_SECONDS", "10"}});
    ASSERT_EQ(read.refusals.size(), 2u);
    EXPECT_TRUE(read.refusals[0].starts_with("ZV_HTTP_WORKERS: ")) << read.refusals[0];
    EXPECT_TRUE(read.refusals[1].starts_with("ZV_REQUEST_IDS: ")) << read.refusals[1];
}

TEST(Settings, UnknownZvNamesAreWarnedOf) {
    const std::vector<std::string> names = {
        "PATH",
        "ZV_HTTP_WORKERS",
        "ZV_HTTP_WORKRES",
        "ZV_REQUEST_ID",
        "ZV_NOTHING_LIKE_IT",
        "ZV_TEST_MYSQL_PORT",
        "ZV_SERVE_PORT",
        "ZV_CLUSTER_PORT",
        "ZV_BENCH_LOCKED",
        "ZV_SANITIZED",
        "ZV_SANITIZED_BUILD_ONLY",
        "ZV_BINARY",
        "ZV_SOURCE_DIR",
        "ZV_CHROMIUM",
        "ZV_BROWSER_PARAMS",
        "ZV_SCREENSHOT_DIR",
        "zv_http_workers",
        "APP_CONFIG",
        "ZV_BINARY_X",
    };
    EXPECT_EQ(UnknownSettings(names),
              (std::vector<std::string>{
                  "ZV_HTTP_WORKRES is not a setting of this server and is ignored; did you mean "
                  "ZV_HTTP_WORKERS?",
                  "ZV_REQUEST_ID is not a setting of this server and is ignored; did you mean "
                  "ZV_REQUEST_IDS?",
                  "ZV_NOTHING_LIKE_IT is not a setting of this server and is ignored",
                  "ZV_BINARY_X is not a setting of this server and is ignored",
              }));
}

// The server's options come from the settings that serve them, each in its option's unit.
TEST(Settings, FillTheServerOptionsTheyServe) {
    using std::chrono::milliseconds, std::chrono::seconds;
    const auto o = ServerOptionsOf(Values({
        {"ZV_HTTP_LISTEN_ADDRESS", "127.0.0.11"},
        {"ZV_TRUSTED_PROXIES", "10.0.0.0/8"},
        {"ZV_REQUEST_IDS", "on"},
        {"ZV_HTTP_IO_THREADS", "3"},
        {"ZV_HTTP_QUEUE_LENGTH", "5"},
        {"ZV_BACKEND_DEADLINE_MS", "250"},
        {"ZV_HTTP_OUTGOING_CALLS", "7"},
        {"ZV_HTTP_MAX_CONNECTIONS", "11"},
        {"ZV_HTTP_MAX_BODY_BYTES", "13"},
        {"ZV_HTTP_MAX_UPLOAD_BYTES", "17179869184"},  // beyond 32 bits
        {"ZV_HTTP_MAX_BODIES_IN_FLIGHT_BYTES", "19"},
        {"ZV_HTTP_MAX_HEADER_BYTES", "2048"},
        {"ZV_HTTP_HEADER_TIMEOUT_SECONDS", "23"},
        {"ZV_HTTP_BODY_TIMEOUT_SECONDS", "29"},
        {"ZV_HTTP_IDLE_TIMEOUT_SECONDS", "31"},
        {"ZV_HTTP_WRITE_TIMEOUT_SECONDS", "37"},
        {"ZV_HTTP_MIN_BYTES_PER_SECOND", "41"},
        {"ZV_HTTP_TEMP_DIR", "/var/tmp/zv"},
    }));
    EXPECT_EQ(o.listenAddress, "127.0.0.11");
    ASSERT_TRUE(o.trustedProxies);
    EXPECT_TRUE(o.trustedProxies->Contains("10.1.2.3"));
    EXPECT_FALSE(o.trustedProxies->Contains("11.1.2.3"));
    EXPECT_TRUE(o.requestIds);
    EXPECT_EQ(o.ioThreads, 3u);
    EXPECT_EQ(o.queueLength, 5u);
    EXPECT_EQ(o.backendDeadline, milliseconds(250));
    EXPECT_EQ(o.outgoingCalls, 7u);
    EXPECT_EQ(o.maxConnections, 11u);
    EXPECT_EQ(o.maxBodyBytes, 13u);
    EXPECT_EQ(o.maxUploadBytes, uint64_t{16} << 30);
    EXPECT_EQ(o.maxBodiesInFlightBytes, 19u);
    EXPECT_EQ(o.maxHeaderBytes, 2048u);
    EXPECT_EQ(o.headerTimeout, seconds(23));
    EXPECT_EQ(o.bodyTimeout, seconds(29));
    EXPECT_EQ(o.idleTimeout, seconds(31));
    EXPECT_EQ(o.writeTimeout, seconds(37));
    EXPECT_EQ(o.minBytesPerSecond, 41u);
    EXPECT_EQ(o.temporaryDir, "/var/tmp/zv");

    // Unset, the settings' defaults are the server's own.
    const auto fallback = ServerOptionsOf(Values({}));
    const zv::http::ServerOptions plain;
    EXPECT_EQ(fallback.listenAddress, plain.listenAddress);
    EXPECT_EQ(fallback.requestIds, plain.requestIds);
    EXPECT_EQ(fallback.ioThreads, plain.ioThreads);
    EXPECT_EQ(fallback.queueLength, plain.queueLength);
    EXPECT_EQ(fallback.outgoingCalls, plain.outgoingCalls);
    EXPECT_EQ(fallback.maxConnections, plain.maxConnections);
    EXPECT_EQ(fallback.maxBodyBytes, plain.maxBodyBytes);
    EXPECT_EQ(fallback.maxUploadBytes, plain.maxUploadBytes);
    EXPECT_EQ(fallback.maxBodiesInFlightBytes, plain.maxBodiesInFlightBytes);
    EXPECT_EQ(fallback.maxHeaderBytes, plain.maxHeaderBytes);
    EXPECT_EQ(fallback.headerTimeout, plain.headerTimeout);
    EXPECT_EQ(fallback.bodyTimeout, plain.bodyTimeout);
    EXPECT_EQ(fallback.idleTimeout, plain.idleTimeout);
    EXPECT_EQ(fallback.writeTimeout, plain.writeTimeout);
    EXPECT_EQ(fallback.minBytesPerSecond, plain.minBytesPerSecond);
    EXPECT_EQ(fallback.temporaryDir, plain.temporaryDir);
    EXPECT_EQ(fallback.backendDeadline, milliseconds(5000));  // the server's own is none
}

}  // namespace
}  // namespace configuration
