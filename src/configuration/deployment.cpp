/*
 * Declares the environment variables that configure the program and turns them, on first use, into
 * one constant set of values that the whole process shares. Settings() holds the table of
 * declarations; Env() passes ReadSettings a lookup into the process environment, then keeps the
 * values or throws the first refusal. AesKey() builds on Env(): it uses the configured key if
 * there is one, otherwise the one in the key file, which it creates when needed. Each result lives
 * in a function-local static, so the environment has to be complete before the first call, and
 * later changes to it or to the key file go unnoticed until a restart.
 */
#include "configuration/deployment.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "configuration/settings.hpp"
#include "platform/http/server.hpp"
#include "platform/io/whole_file.hpp"

namespace configuration {
namespace {

// Demonstration feeds: 98 video links without a trailing separator, 11 image links each
// followed by one.
std::string DefaultVideoLinks() {
    std::string out;
    for (int i = 1; i <= 98; ++i) {
        // A link here is 40 characters plus the terminating zero, so 80 bytes leave ample room. If
        // the address is made longer, snprintf cuts it at the buffer's size instead of writing
        // past it, so the buffer has to grow with it.
        char buf[80];
        std::snprintf(buf, sizeof buf, "https://media.example.com/videos/%03d.mp4", i);
        // The separator goes in front of every link but the first, which is why the text ends in
        // "098.mp4" with nothing after it. It is a blank and a line feed, the same pair that the
        // setting's help text asks of an operator's own list.
        if (i > 1) out += " \n";
        out += buf;
    }
    return out;
}

std::string DefaultImageLinks() {
    std::string out;
    for (int i = 1; i <= 11; ++i) {
        char buf[80];
        // Odd numbers become jpg and even ones png: 01.jpg, 02.png, and so on to 11.jpg, which
        // makes six jpg and five png links.
        std::snprintf(buf, sizeof buf, "https://media.example.com/images/%02d.%s", i,
                      i % 2 ? "jpg" : "png");
        out += buf;
        // Added after each link, the last one included, unlike in the video list. Splitting this
        // text at the separator therefore gives eleven links and then an empty piece.
        out += " \n";
    }
    return out;
}

using D = Deployment;
using S = zv::http::ServerOptions;
// Upper bounds for the settings that count bytes. The braces make the shift a 64-bit one, which
// the next constant depends on: 1 << 40 does not fit a 32-bit int. The defaults in the list below
// are shifted as plain int, which holds for the largest of them, 512 << 20 = 536870912, but would
// overflow from 2048 << 20 on; a default of that size needs the int64_t{...} form used here.
constexpr int64_t kGiB = int64_t{1} << 30;
constexpr int64_t kTiB = int64_t{1} << 40;
// In seconds, like the settings it bounds: the HTTP timeouts and the interval of the memory trim.
constexpr int64_t kDay = 86400;

// One entry per setting, ending with what it means (the settings page prints it). Text: any
// value; Checked: a text of a form; Whole: a number in [min, max]; Flag: 1/0, true/false,
// yes/no, on/off; UrlList: comma-separated URLs.
std::vector<Setting<D>> Declare() {
    using forms::kAddressRanges, forms::kDomain, forms::kEmail, forms::kHostPort,
        forms::kHostPortList, forms::kIpAddress, forms::kKey16, forms::kPlainName, forms::kUrl;
    // An entry with an &S:: member also fills that server option when ServerOptionsOf runs; one
    // without it reaches only its Deployment field. The number is converted to the option's type
    // without scaling, so the unit in a variable's name must be the unit of that type: seconds for
    // headerTimeout, milliseconds for backendDeadline. Shown() changes only the default that the
    // settings page prints, never the value taken. Each entry checks its own value alone, so a
    // rule over two variables, such as Sentinels and master name being set together, is not
    // expressed here. The order of entries is the order of the page.
    return {
        Checked("ZV_AES_KEY", &D::AesKey, "", kKey16,
                "16-byte AES key of the encrypted account fields; must stay the same for the life "
                "of the database")
            .Shown("generated once into `storage/app/private/aes.key` (0600)"),
        Text("ZV_ADMIN_PASSWORD", &D::AdminPassword, "",
             "initial password of the administrator `admin`")
            .Shown("generated at seeding into `storage/app/private/initial-admin-password` (0600)"),
        Checked("ZV_ADMIN_EMAIL", &D::AdminEmail, "admin@example.com", kEmail,
                "e-mail of the seeded administrator"),
        Checked("ZV_SEED_MAIL_DOMAIN", &D::SeedMailDomain, "example.com", kDomain,
                "mail domain of the five seeded user accounts"),
        Text("ZV_SEED_USER_PASSWORD", &D::SeedUserPassword, "",
             "password of the seeded user accounts")
            .Shown("random per user"),
        Checked("ZV_PUBLIC_URL", &D::PublicUrl, "", kUrl,
                "this instance's public address (two seeded custom APIs call it)")
            .Shown("`http://127.0.0.1:<port>`"),
        OriginList("ZV_EMBED_ORIGINS", &D::EmbedOrigins, "",
                   "the sites that may show the chat in a frame through `/frontend/embed.js`, "
                   "e.g. `https://shop.example,https://blog.example:8443`; they are added to the "
                   "`frame-ancestors` of the chat page only (the back office and the wizard are "
                   "never framed)")
            .Shown("empty: the chat is framed by its own pages only"),
        Checked("ZV_QUOTE_SERVICE_URL", &D::QuoteServiceUrl, "https://quotes.example.com", kUrl,
                "the quotation service of the seeded \"随机一言\" API"),
        Checked("ZV_PRODUCT_PAGE_URL", &D::ProductPageUrl, "https://example.com/vo-ded-ide", kUrl,
                "target of a seeded button"),
        Text("ZV_SITE_KEYWORDS", &D::SiteKeywords, "网页机器人,聊天机器人,自定义接口",
             "seeded site keywords"),
        Checked("ZV_SUPPORT_URL", &D::SupportUrl, "https://example.com/support", kUrl,
                "support address completing two error messages"),
        Text("ZV_INSTALL_TEMPLATE_PASSWORD", &D::InstallTemplatePassword, "",
             "password written into a new config.yaml template"),
        Text("ZV_RANDOM_VIDEO_LINKS", &D::RandomVideoLinks, DefaultVideoLinks(),
             "the random video feed, links separated by a blank and a line feed")
            .Shown("98 demonstration links"),
        Text("ZV_RANDOM_IMAGE_LINKS", &D::RandomImageLinks, DefaultImageLinks(),
             "the random image feed, links separated by a blank and a line feed")
            .Shown("11 demonstration links"),
        UrlList("ZV_SHORT_VIDEO_PREFIXES", &D::ShortVideoPrefixes,
                "https://v.douyin.com,https://v.kuaishou.com,https://h5.pipix.com",
                "short-video link prefixes, comma-separated"),
        Checked("ZV_IP_LOCATION_URL", &D::IpLocationUrl, "https://apis.map.qq.com", kUrl,
                "the IP-location service"),
        Text("ZV_IP_LOCATION_KEY", &D::IpLocationKey, "AAAAA-BBBBB-CCCCC-DDDDD-EEEEE-FFFFF",
             "the IP-location service's key")
            .Shown("a placeholder key"),
        Whole("ZV_IP_LOCATION_TIMEOUT_SECONDS", &D::IpLocationTimeoutSeconds, 5, 1, 3600,
              "bound of an IP-location call"),
        Whole("ZV_FETCH_TIMEOUT_SECONDS", &D::FetchTimeoutSeconds, 30, 1, 3600,
              "bound of a whole custom-API call"),
        Whole("ZV_FETCH_MAX_BYTES", &D::FetchMaxBytes, 8 << 20, 1, kGiB,
              "largest custom-API answer read"),
        Whole("ZV_FETCH_MAX_BYTES_IN_FLIGHT", &D::FetchMaxBytesInFlight, 128 << 20, 0, kTiB,
              "room in memory for the custom-API answers held at once (an answer counts at its "
              "`Content-Length`, or at `ZV_FETCH_MAX_BYTES` without one); a call whose answer "
              "finds no room reads it once earlier ones are done (the wait counts in its time); "
              "one answer is always admitted; `0`: no bound"),
        Flag("ZV_DIAGNOSTICS", &D::Diagnostics, true,
             "`0` silences the diagnostic lines on standard output (the shipped systemd unit "
             "does)"),
        Whole("ZV_DIAGNOSTIC_MAX_BYTES", &D::DiagnosticMaxBytes, 16 << 10, 1, kGiB,
              "bytes of a value (a remote answer, a failure text) that a diagnostic line echoes; "
              "the rest is left out and the whole length said: `… (8388608 bytes)`"),
        Whole("ZV_HTTP_IO_THREADS", &D::HttpIoThreads, 0, 0, 4096, &S::ioThreads,
              "I/O loops, each a thread serving its connections and running their requests' "
              "handlers (a handler waiting on MariaDB, Redis or a remote service parks and the "
              "loop serves others); `0`: one per core"),
        Whole("ZV_HTTP_WORKERS", &D::HttpWorkers, 64, 1, 4096,
              "no longer used: handlers run on the I/O loops, waiting on MariaDB and Redis "
              "without holding a thread; a value set is still checked, then ignored with a "
              "warning at start"),
        Whole("ZV_HTTP_QUEUE_LENGTH", &D::HttpQueueLength, 1024, 1, 1'000'000, &S::queueLength,
              "requests in progress at once that wait on MariaDB or Redis (routes calling remote "
              "services count under `ZV_HTTP_OUTGOING_CALLS` instead); beyond, 503 with "
              "`Retry-After` at once"),
        Whole("ZV_CPU_THREADS", &D::CpuThreads, 0, 0, 4096, &S::cpuThreads,
              "threads for CPU-heavy work (parsing and filling large custom-API answers), so that "
              "it holds no I/O loop; `0`: one per core"),
        Whole("ZV_CPU_QUEUE_LENGTH", &D::CpuQueueLength, 256, 0, 1'000'000, &S::cpuQueueLength,
              "CPU-heavy jobs waiting for a busy CPU thread; beyond, the request gets 503 with "
              "`Retry-After` at once"),
        Whole("ZV_CPU_INLINE_ANSWER_BYTES", &D::CpuInlineAnswerBytes, 64 << 10, 0, kGiB,
              "custom-API answers up to this size are parsed and filled on the I/O loop they "
              "arrive on; larger ones move to the CPU threads first"),
        Whole("ZV_HTTP_OUTGOING_CALLS", &D::HttpOutgoingCalls, 1024, 1, 1'000'000,
              &S::outgoingCalls,
              "requests of routes that call remote services in progress at once (a waiting call "
              "holds no thread); beyond, 503"),
        Whole("ZV_HTTP_MAX_CONNECTIONS", &D::HttpMaxConnections, 10000, 1, 1'000'000,
              &S::maxConnections,
              "open client connections; beyond, 503 and close (never more than the descriptor "
              "limit, raised to its hard value at start, allows)"),
        Whole("ZV_HTTP_MAX_BODY_BYTES", &D::HttpMaxBodyBytes, 1 << 20, 1, kGiB, &S::maxBodyBytes,
              "largest request body of a route that sets no limit of its own (413 beyond, "
              "answered before the body is read)"),
        Whole("ZV_HTTP_MAX_UPLOAD_BYTES", &D::HttpMaxUploadBytes, 32 << 20, 1, kTiB,
              &S::maxUploadBytes,
              "the same for routes that stream their body to a file (the image upload)"),
        Whole("ZV_HTTP_MAX_BODIES_IN_FLIGHT_BYTES", &D::HttpMaxBodiesInFlightBytes, 512 << 20, 1,
              kTiB, &S::maxBodiesInFlightBytes,
              "room on disk that streamed bodies in progress take together (a body of unknown "
              "length counts at its limit); beyond, 503 and close before the body is read. The "
              "upload's token is checked on the request head first: without a valid one (or with "
              "one logged out on any instance), the token error comes at once, nothing is stored, "
              "and the connection closes"),
        Whole("ZV_IMAGE_MAX_PIXELS", &D::ImageMaxPixels, 50'000'000, 1, 1'000'000'000'000,
              "largest image (width × height, read from its header) that is decoded for a "
              "thumbnail; a larger one is stored without thumbnail"),
        Whole("ZV_HTTP_MAX_HEADER_BYTES", &D::HttpMaxHeaderBytes, 16 << 10, 1024, 1 << 20,
              &S::maxHeaderBytes, "largest request header (431 beyond)"),
        Whole("ZV_HTTP_HEADER_TIMEOUT_SECONDS", &D::HttpHeaderTimeoutSeconds, 30, 1, kDay,
              &S::headerTimeout,
              "from a request's first byte (a new connection's opening) to the end of its header; "
              "408 beyond"),
        Whole("ZV_HTTP_BODY_TIMEOUT_SECONDS", &D::HttpBodyTimeoutSeconds, 30, 1, kDay,
              &S::bodyTimeout,
              "a body may take this plus one second per `ZV_HTTP_MIN_BYTES_PER_SECOND` bytes, and "
              "never pause longer; 408 beyond"),
        Whole("ZV_HTTP_WRITE_TIMEOUT_SECONDS", &D::HttpWriteTimeoutSeconds, 60, 1, kDay,
              &S::writeTimeout,
              "the same for an answer being written; the connection is closed beyond"),
        Whole("ZV_HTTP_MIN_BYTES_PER_SECOND", &D::HttpMinBytesPerSecond, 1024, 1, kGiB,
              &S::minBytesPerSecond, "the slowest pace of a body or an answer that is kept up"),
        Whole("ZV_HTTP_IDLE_TIMEOUT_SECONDS", &D::HttpIdleTimeoutSeconds, 75, 1, kDay,
              &S::idleTimeout, "a keep-alive connection waiting for its next request"),
        Text("ZV_HTTP_TEMP_DIR", &D::HttpTemporaryDir, "storage/tmp", &S::temporaryDir,
             "where streamed request bodies are kept (mode 0600) while their request runs"),
        Whole("ZV_POOL_WAIT_MS", &D::PoolWaitMilliseconds, 5000, 1, 3'600'000,
              "longest wait for a pooled MariaDB or Redis connection; the statement or command "
              "then fails"),
        Whole("ZV_BACKEND_DEADLINE_MS", &D::BackendDeadlineMilliseconds, 5000, 1, 3'600'000,
              &S::backendDeadline,
              "longest run of one MariaDB statement or Redis command (and of a new connection's "
              "handshake); past it the statement or command fails, as a refused one does, and its "
              "connection is dropped (a timed-out command is not repeated). Also the time within "
              "which all of a request's statements and commands must end, counted from when its "
              "handler starts"),
        Checked("ZV_MYSQL_FAILOVER_HOSTS", &D::MysqlFailoverHosts, "", kHostPortList,
                "further MariaDB nodes (a Galera cluster's), in failover order after "
                "config.yaml's host. A new connection goes to the first in order that answers "
                "and is ready (Galera `wsrep_ready` ON and `Synced`; a node that failed is passed "
                "over for 5 s); a read, or a statement the node refused or never received, is "
                "run once more on another node, and a transaction undone by a certification "
                "conflict or a lost node once more as a whole. Readiness and `/metrics` name the "
                "node in use")
            .Shown("empty: config.yaml's host alone, as before"),
        Flag("ZV_HTTP_DIAGNOSTIC_ROUTES", &D::HttpDiagnosticRoutes, false,
             "`1` mounts slow routes under `/zv/diagnostic/` for tests and benchmarks; never in "
             "production"),
        Checked("ZV_HTTP_LISTEN_ADDRESS", &D::HttpListenAddress, "", kIpAddress, &S::listenAddress,
                "the one address to listen on; instances on one host then share a port on "
                "different addresses, and so the Redis key prefix built from it")
            .Shown("empty: every address"),
        Checked("ZV_TRUSTED_PROXIES", &D::TrustedProxies, "", kAddressRanges,
                "addresses and CIDR ranges (commas or blanks) of proxies whose `X-Forwarded-For` "
                "is believed: the client is the right-most entry they did not add; the limiter, "
                "the sign-in throttle, the wizard's guard and the access log use it. From any "
                "other peer the header is ignored"),
        Flag("ZV_REQUEST_IDS", &D::RequestIds, false, &S::requestIds,
             "`1`: every request gets an ID (a trusted proxy's `X-Request-Id` when it is 1–64 "
             "letters, digits, `-`, `_`, `.`; else 16 generated hex digits), echoed in "
             "`X-Request-Id`, closing its access-log line (` | <id>`) and in every `app.log` "
             "entry written while it runs (`request_id`). Off by default because it changes both "
             "log formats"),
        Whole("ZV_HTTP_DRAIN_SECONDS", &D::HttpDrainSeconds, 0, 0, 3600,
              "`0`: termination ends the process at once. Otherwise, on the first TERM: stop "
              "accepting, readiness 503, close idle keep-alive connections, let requests in "
              "progress (uploads and outgoing calls too) finish, each closing its connection, for "
              "at most this long; then the normal clean-up and exit status 0. A second TERM ends "
              "it at once"),
        Whole("ZV_MEMORY_TRIM_SECONDS", &D::MemoryTrimSeconds, 10, 0, kDay,
              "how often the heap's free memory is handed back to the system (`malloc_trim`), so "
              "resident memory falls back after a burst; `0` never"),
        Checked(
            "ZV_METRICS_LISTEN", &D::MetricsListen, "", kHostPort,
            "`host:port` of the metrics listener (Prometheus text at `/metrics`); keep it off "
            "the public address. Opened after the public listener; either failing ends the start "
            "with status 1")
            .Shown("empty: off (`scripts/serve`: `127.0.0.1:9464`)"),
        Flag("ZV_INSIGHTS", &D::Insights, false,
             "`1`: the chat reports what each message led to (a command, a custom API, or "
             "nothing), and the back office's 用户提问 page shows the figures of the last 30 days "
             "from Redis, shared by every instance. A text that matched nothing is kept cut to 200 "
             "characters, its e-mail addresses and phone numbers masked, never with who sent it. "
             "Off by default: keeping what users type is the operator's choice"),
        Checked("ZV_REDIS_SENTINELS", &D::RedisSentinels, "", kHostPortList,
                "`host:port` of the Redis Sentinels, asked in turn where the master named by "
                "`ZV_REDIS_SENTINEL_MASTER` is (both or neither); config.yaml's Redis host and "
                "port are then not used, its password and database still are. The master is "
                "asked for at start, after a connection fails or a command is answered "
                "`READONLY`, and every `ZV_REDIS_SENTINEL_POLL_MS`; connections to a former "
                "master are dropped")
            .Shown("empty: config.yaml's Redis host"),
        Checked("ZV_REDIS_SENTINEL_MASTER", &D::RedisSentinelMaster, "", kPlainName,
                "the name the Sentinels monitor the Redis master by"),
        Whole("ZV_REDIS_SENTINEL_POLL_MS", &D::RedisSentinelPollMilliseconds, 1000, 0, 3'600'000,
              "how often the Sentinels are asked where the master is while nothing fails, so "
              "that a failover is followed (and the revocation feed moves) before a command "
              "finds the former master gone or demoted; `0`: only then"),
        Whole("ZV_REDIS_REPLICA_WAIT_MS", &D::RedisReplicaWaitMilliseconds, 500, 1, 60'000,
              "while the Redis master has replicas, a logout waits this long at most for one of "
              "them to hold the token's blacklist entry (`WAIT`); when none does, the logout is "
              "answered as failed, since a failover could lose it"),
    };
}

// Relative to the working directory, so the program has to be started from the same directory each
// time. From another one it would look for a different file and create a new key there, and fields
// encrypted under the first key could not be decrypted with it. The help text of ZV_AES_KEY
// repeats this path and has to change along with it.
constexpr const char* kAesKeyFile = "storage/app/private/aes.key";

// Returns exactly n letters and digits, drawing blocks of random bytes until enough of them have
// been accepted. With n = 0 it returns an empty string without asking for random bytes.
std::string RandomAlnum(size_t n) {
    // The 62 characters are tied to the two numbers in the loop below: 62 is the modulus, and 248
    // the largest multiple of it that fits a byte. Adding or removing a character means changing
    // both, or some characters would never be picked, be picked more often than others, or be read
    // from beyond the text.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    while (out.size() < n) {
        // One block nearly always suffices for a 16-character key, since only 8 of the 256 byte
        // values are rejected. Bytes left over are dropped, not kept for a later call.
        unsigned char b[64];
        // RAND_bytes reports success with 1 and nothing else. On any other result the buffer holds
        // no usable random data, so the function throws instead of building a predictable key from
        // it.
        if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("no random source");
        for (unsigned char c : b) {
            // Bytes from 248 up are thrown away to keep every character equally likely. 256 = 4 *
            // 62 + 8, so without the test the first eight letters, a to h, would each come from
            // five byte values and the others from four. For example, 247 % 62 = 61 picks the last
            // character, 9, while 248 would have wrapped round to a. The size test stops the
            // output at n in the middle of a block.
            if (c < 248 && out.size() < n) out += alphabet[c % 62];  // 248 = 4 * 62
        }
    }
    return out;
}

// Tries the setting first, then the key file, and last makes a new key, which is stored before it
// is returned. A key from the setting is neither compared with the file nor written to it, so
// setting the variable on an installation that already uses a key file switches to another key,
// and unsetting it switches back.
std::string LoadAesKey() {
    // This goes through Env(), so a refused setting, even an unrelated one, throws here before the
    // key file is touched. The value is copied because the same string later receives the line
    // read from the file.
    std::string key = Env().AesKey;  // 16 bytes when set: its form says so
    if (!key.empty()) return key;
    std::ifstream in(kAesKeyFile, std::ios::binary);
    // Only the first line counts, and getline drops its line feed, so a file of 17 bytes that an
    // editor ended with a line feed still gives the 16-byte key.
    if (in && std::getline(in, key) && key.size() == 16) return key;
    // On a new installation the directory may not exist yet. An existing one is no error; a
    // directory that cannot be created throws std::filesystem::filesystem_error.
    std::filesystem::create_directories(std::filesystem::path(kAesKeyFile).parent_path());
    // Sixteen ASCII characters are sixteen bytes, the length that the setting's form demands as
    // well. The alphabet has no line feed, so the getline above reads the stored key back whole on
    // the next start.
    key = RandomAlnum(16);
    // A key that could not be stored must not be used: whatever was encrypted with it would be
    // unreadable after the next start, which would not find it.
    if (auto err = zv::io::WriteOwnerOnly(kAesKeyFile, key); !err.ok())
        throw std::runtime_error(err.error().what());
    return key;
}

}  // namespace

// Built on the first call and not at program start, so code that runs during static initialisation
// in another source file can use it too. The reference stays valid until the statics are destroyed
// at exit.
const std::vector<Setting<Deployment>>& Settings() {
    static const std::vector<Setting<Deployment>> list = Declare();
    return list;
}

// The first call reads everything, and threads arriving meanwhile wait for it and see the same
// object. When it throws, the static stays uninitialised, so the next call reads the environment
// again instead of returning half-filled values.
const Deployment& Env() {
    static const Deployment env = [] {
        // getenv gives null for a variable that is not set, and its pointer may become stale once
        // the environment is modified. No other thread should therefore be changing the
        // environment while the first call runs.
        auto read = ReadSettings([](const char* name) { return std::getenv(name); });
        // Only the first refusal is named, even when several values are bad. Throwing before the
        // values are handed on keeps a Deployment with a refused field from ever becoming the
        // shared one.
        if (!read.refusals.empty()) throw std::runtime_error(read.refusals.front());
        // The explicit move is needed because a member of a local object is not moved
        // automatically on return; without it every string and list would be copied.
        return std::move(read.values);
    }();
    return env;
}

// Code that needs the key has to call this and not read Env().AesKey, which stays empty when the
// key comes from the file. The static lets one thread at a time load the key, so simultaneous
// first calls within a process agree on a single key. If loading throws, the next call tries
// again.
const std::string& AesKey() {
    static const std::string key = LoadAesKey();
    return key;
}

}  // namespace configuration
