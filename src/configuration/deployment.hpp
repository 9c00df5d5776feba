#pragma once
// Deployment settings read once from the environment, each with a documented default.
#include <cstdint>
#include <string>
#include <vector>

namespace configuration {

struct Deployment {
    std::string AesKey;                   // ZV_AES_KEY, 16 bytes; else storage/app/private/aes.key
    std::string AdminPassword;            // ZV_ADMIN_PASSWORD; empty: generated at seeding
    std::string AdminEmail;               // ZV_ADMIN_EMAIL
    std::string SeedMailDomain;           // ZV_SEED_MAIL_DOMAIN
    std::string SeedUserPassword;         // ZV_SEED_USER_PASSWORD; empty: random per user
    std::string PublicUrl;                // ZV_PUBLIC_URL; empty: http://127.0.0.1:<port>
    std::string QuoteServiceUrl;          // ZV_QUOTE_SERVICE_URL
    std::string ProductPageUrl;           // ZV_PRODUCT_PAGE_URL
    std::string SiteKeywords;             // ZV_SITE_KEYWORDS
    std::string SupportUrl;               // ZV_SUPPORT_URL
    std::string InstallTemplatePassword;  // ZV_INSTALL_TEMPLATE_PASSWORD
    std::string RandomVideoLinks;         // ZV_RANDOM_VIDEO_LINKS, separated by " \n"
    std::string RandomImageLinks;         // ZV_RANDOM_IMAGE_LINKS
    std::vector<std::string> ShortVideoPrefixes;  // ZV_SHORT_VIDEO_PREFIXES, comma-separated
    std::string IpLocationUrl;                    // ZV_IP_LOCATION_URL
    std::string IpLocationKey;                    // ZV_IP_LOCATION_KEY
    int64_t FetchTimeoutSeconds = 30;             // ZV_FETCH_TIMEOUT_SECONDS: whole outgoing call
    int64_t FetchMaxBytes = 8 << 20;              // ZV_FETCH_MAX_BYTES: largest remote answer
    int64_t IpLocationTimeoutSeconds = 5;         // ZV_IP_LOCATION_TIMEOUT_SECONDS
    bool Diagnostics = true;                      // ZV_DIAGNOSTICS=0 silences the diagnostic lines
    int64_t DiagnosticMaxBytes = 16 << 10;        // ZV_DIAGNOSTIC_MAX_BYTES: echoed value kept
    int64_t HttpMaxBodyBytes = 1 << 20;           // ZV_HTTP_MAX_BODY_BYTES: a route's default limit
    int64_t HttpMaxUploadBytes = 32 << 20;        // ZV_HTTP_MAX_UPLOAD_BYTES: the same for uploads
    int64_t HttpMaxBodiesInFlightBytes = 512 << 20;  // ZV_HTTP_MAX_BODIES_IN_FLIGHT_BYTES
    int64_t HttpMaxHeaderBytes = 16 << 10;           // ZV_HTTP_MAX_HEADER_BYTES
    int64_t HttpWorkers = 64;                        // ZV_HTTP_WORKERS: threads that run handlers
    int64_t HttpQueueLength = 1024;         // ZV_HTTP_QUEUE_LENGTH: requests waiting for a worker
    int64_t HttpOutgoingCalls = 1024;       // ZV_HTTP_OUTGOING_CALLS: handlers calling out at once
    int64_t HttpMaxConnections = 10000;     // ZV_HTTP_MAX_CONNECTIONS
    int64_t HttpHeaderTimeoutSeconds = 30;  // ZV_HTTP_HEADER_TIMEOUT_SECONDS
    int64_t HttpBodyTimeoutSeconds = 30;    // ZV_HTTP_BODY_TIMEOUT_SECONDS
    int64_t HttpIdleTimeoutSeconds = 75;    // ZV_HTTP_IDLE_TIMEOUT_SECONDS
    int64_t HttpWriteTimeoutSeconds = 60;   // ZV_HTTP_WRITE_TIMEOUT_SECONDS
    int64_t HttpMinBytesPerSecond = 1024;   // ZV_HTTP_MIN_BYTES_PER_SECOND
    std::string HttpTemporaryDir;           // ZV_HTTP_TEMP_DIR: bodies streamed to disk
    bool HttpDiagnosticRoutes = false;      // ZV_HTTP_DIAGNOSTIC_ROUTES=1: slow routes for tests
    int64_t PoolWaitMilliseconds = 5000;    // ZV_POOL_WAIT_MS: wait for a MariaDB/Redis connection
    int64_t BackendDeadlineMilliseconds = 5000;  // ZV_BACKEND_DEADLINE_MS: one statement or command
    int64_t ImageMaxPixels = 50'000'000;         // ZV_IMAGE_MAX_PIXELS: largest image decoded
    std::string HttpListenAddress;               // ZV_HTTP_LISTEN_ADDRESS: empty, every address
    std::string TrustedProxies;      // ZV_TRUSTED_PROXIES: addresses and CIDR ranges, commas
    bool RequestIds = false;         // ZV_REQUEST_IDS=1: X-Request-Id on answers and log lines
    int64_t HttpDrainSeconds = 0;    // ZV_HTTP_DRAIN_SECONDS: 0, TERM ends the process at once
    std::string MetricsListen;       // ZV_METRICS_LISTEN: host:port of the metrics listener
    int64_t MemoryTrimSeconds = 10;  // ZV_MEMORY_TRIM_SECONDS: free heap given back; 0 never
};

// Read on first use; later calls return the same values.
const Deployment& Env();

// The AES key: ZV_AES_KEY, or the key kept in storage/app/private/aes.key (created once).
const std::string& AesKey();

}  // namespace configuration
