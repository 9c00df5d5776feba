#pragma once
// Deployment settings read once from the environment. Each is declared in one entry of the list
// in deployment.cpp (variable, field, default, form, meaning); docs/settings.md is printed from
// that list (zv_settings_doc).
#include <cstdint>
#include <string>
#include <vector>

#include "configuration/setting.hpp"

namespace configuration {

struct Deployment {
    std::string AesKey;         // 16 bytes; empty: the key kept in storage/app/private/aes.key
    std::string AdminPassword;  // empty: generated at seeding
    std::string AdminEmail;
    std::string SeedMailDomain;
    std::string SeedUserPassword;           // empty: random per user
    std::string PublicUrl;                  // empty: http://127.0.0.1:<port>
    std::vector<std::string> EmbedOrigins;  // sites that may frame the chat, as browsers write them
    std::string QuoteServiceUrl;
    std::string ProductPageUrl;
    std::string SiteKeywords;
    std::string SupportUrl;
    std::string InstallTemplatePassword;
    std::string RandomVideoLinks;  // separated by " \n"
    std::string RandomImageLinks;
    std::vector<std::string> ShortVideoPrefixes;
    std::string IpLocationUrl;
    std::string IpLocationKey;
    int64_t FetchTimeoutSeconds = 0;    // a whole outgoing call
    int64_t FetchMaxBytes = 0;          // largest remote answer
    int64_t FetchMaxBytesInFlight = 0;  // remote answers held at once; 0: no bound
    int64_t IpLocationTimeoutSeconds = 0;
    bool Diagnostics = false;        // the diagnostic lines on standard output
    int64_t DiagnosticMaxBytes = 0;  // what a diagnostic line echoes at the most
    int64_t HttpMaxBodyBytes = 0;    // a route's default limit
    int64_t HttpMaxUploadBytes = 0;  // the same for uploads
    int64_t HttpMaxBodiesInFlightBytes = 0;
    int64_t HttpMaxHeaderBytes = 0;
    int64_t HttpWorkers = 0;
    int64_t HttpIoThreads = 0;
    int64_t HttpQueueLength = 0;
    int64_t CpuThreads = 0;            // 0: one per core
    int64_t CpuQueueLength = 0;        // CPU-heavy work waiting for a thread
    int64_t CpuInlineAnswerBytes = 0;  // remote answers filled where they arrive
    int64_t HttpOutgoingCalls = 0;
    int64_t HttpMaxConnections = 0;
    int64_t HttpHeaderTimeoutSeconds = 0;
    int64_t HttpBodyTimeoutSeconds = 0;
    int64_t HttpIdleTimeoutSeconds = 0;
    int64_t HttpWriteTimeoutSeconds = 0;
    int64_t HttpMinBytesPerSecond = 0;
    std::string HttpTemporaryDir;       // bodies streamed to disk
    bool HttpDiagnosticRoutes = false;  // slow routes for tests
    int64_t PoolWaitMilliseconds = 0;
    int64_t BackendDeadlineMilliseconds = 0;
    std::string MysqlFailoverHosts;  // empty: config.yaml's host alone
    int64_t ImageMaxPixels = 0;
    std::string HttpListenAddress;  // empty: every address
    std::string TrustedProxies;
    bool RequestIds = false;
    int64_t HttpDrainSeconds = 0;               // 0: TERM ends the process at once
    std::string MetricsListen;                  // empty: no metrics listener
    int64_t MemoryTrimSeconds = 0;              // 0: never
    std::string RedisSentinels;                 // empty: config.yaml's Redis host
    std::string RedisSentinelMaster;            // the master's name at the Sentinels
    int64_t RedisSentinelPollMilliseconds = 0;  // 0: asked only after a failure
    int64_t RedisReplicaWaitMilliseconds = 0;
    bool Insights = false;  // what users ask, kept in Redis

    bool operator==(const Deployment&) const = default;
};

// Every deployment setting, in the settings page's order.
const std::vector<Setting<Deployment>>& Settings();

// Read on first use; later calls return the same values. A refused value throws (main checks
// the settings before anything reads them).
const Deployment& Env();

// The AES key: ZV_AES_KEY, or the key kept in storage/app/private/aes.key (created once).
const std::string& AesKey();

}  // namespace configuration
