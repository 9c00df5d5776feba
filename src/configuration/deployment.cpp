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
#include "platform/io/whole_file.hpp"

namespace configuration {
namespace {

// Demonstration feeds: 98 video links without a trailing separator, 11 image links each
// followed by one.
std::string DefaultVideoLinks() {
    std::string out;
    for (int i = 1; i <= 98; ++i) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "https://media.example.com/videos/%03d.mp4", i);
        if (i > 1) out += " \n";
        out += buf;
    }
    return out;
}

std::string DefaultImageLinks() {
    std::string out;
    for (int i = 1; i <= 11; ++i) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "https://media.example.com/images/%02d.%s", i,
                      i % 2 ? "jpg" : "png");
        out += buf;
        out += " \n";
    }
    return out;
}

using D = Deployment;
constexpr int64_t kGiB = int64_t{1} << 30;
constexpr int64_t kTiB = int64_t{1} << 40;
constexpr int64_t kDay = 86400;

// One line per setting. Text: any value; Checked: a text of a form; Whole: a number in
// [min, max]; Flag: 1/0, true/false, yes/no, on/off; UrlList: comma-separated URLs.
std::vector<Setting<D>> Declare() {
    using forms::kAddressRanges, forms::kDomain, forms::kEmail, forms::kHostPort, forms::kIpAddress,
        forms::kKey16, forms::kUrl;
    return {
        Checked("ZV_AES_KEY", &D::AesKey, "", kKey16),
        Text("ZV_ADMIN_PASSWORD", &D::AdminPassword, ""),
        Checked("ZV_ADMIN_EMAIL", &D::AdminEmail, "admin@example.com", kEmail),
        Checked("ZV_SEED_MAIL_DOMAIN", &D::SeedMailDomain, "example.com", kDomain),
        Text("ZV_SEED_USER_PASSWORD", &D::SeedUserPassword, ""),
        Checked("ZV_PUBLIC_URL", &D::PublicUrl, "", kUrl),
        Checked("ZV_QUOTE_SERVICE_URL", &D::QuoteServiceUrl, "https://quotes.example.com", kUrl),
        Checked("ZV_PRODUCT_PAGE_URL", &D::ProductPageUrl, "https://example.com/vo-ded-ide", kUrl),
        Text("ZV_SITE_KEYWORDS", &D::SiteKeywords, "网页机器人,聊天机器人,自定义接口"),
        Checked("ZV_SUPPORT_URL", &D::SupportUrl, "https://example.com/support", kUrl),
        Text("ZV_INSTALL_TEMPLATE_PASSWORD", &D::InstallTemplatePassword, ""),
        Text("ZV_RANDOM_VIDEO_LINKS", &D::RandomVideoLinks, DefaultVideoLinks()),
        Text("ZV_RANDOM_IMAGE_LINKS", &D::RandomImageLinks, DefaultImageLinks()),
        UrlList("ZV_SHORT_VIDEO_PREFIXES", &D::ShortVideoPrefixes,
                "https://v.douyin.com,https://v.kuaishou.com,https://h5.pipix.com"),
        Checked("ZV_IP_LOCATION_URL", &D::IpLocationUrl, "https://apis.map.qq.com", kUrl),
        Text("ZV_IP_LOCATION_KEY", &D::IpLocationKey, "AAAAA-BBBBB-CCCCC-DDDDD-EEEEE-FFFFF"),
        Whole("ZV_IP_LOCATION_TIMEOUT_SECONDS", &D::IpLocationTimeoutSeconds, 5, 1, 3600),
        Whole("ZV_FETCH_TIMEOUT_SECONDS", &D::FetchTimeoutSeconds, 30, 1, 3600),
        Whole("ZV_FETCH_MAX_BYTES", &D::FetchMaxBytes, 8 << 20, 1, kGiB),
        Flag("ZV_DIAGNOSTICS", &D::Diagnostics, true),
        Whole("ZV_DIAGNOSTIC_MAX_BYTES", &D::DiagnosticMaxBytes, 16 << 10, 1, kGiB),
        Whole("ZV_HTTP_WORKERS", &D::HttpWorkers, 64, 1, 4096),
        Whole("ZV_HTTP_QUEUE_LENGTH", &D::HttpQueueLength, 1024, 1, 1'000'000),
        Whole("ZV_HTTP_OUTGOING_CALLS", &D::HttpOutgoingCalls, 1024, 1, 1'000'000),
        Whole("ZV_HTTP_MAX_CONNECTIONS", &D::HttpMaxConnections, 10000, 1, 1'000'000),
        Whole("ZV_HTTP_MAX_BODY_BYTES", &D::HttpMaxBodyBytes, 1 << 20, 1, kGiB),
        Whole("ZV_HTTP_MAX_UPLOAD_BYTES", &D::HttpMaxUploadBytes, 32 << 20, 1, kTiB),
        Whole("ZV_HTTP_MAX_BODIES_IN_FLIGHT_BYTES", &D::HttpMaxBodiesInFlightBytes, 512 << 20, 1,
              kTiB),
        Whole("ZV_IMAGE_MAX_PIXELS", &D::ImageMaxPixels, 50'000'000, 1, 1'000'000'000'000),
        Whole("ZV_HTTP_MAX_HEADER_BYTES", &D::HttpMaxHeaderBytes, 16 << 10, 1024, 1 << 20),
        Whole("ZV_HTTP_HEADER_TIMEOUT_SECONDS", &D::HttpHeaderTimeoutSeconds, 30, 1, kDay),
        Whole("ZV_HTTP_BODY_TIMEOUT_SECONDS", &D::HttpBodyTimeoutSeconds, 30, 1, kDay),
        Whole("ZV_HTTP_WRITE_TIMEOUT_SECONDS", &D::HttpWriteTimeoutSeconds, 60, 1, kDay),
        Whole("ZV_HTTP_MIN_BYTES_PER_SECOND", &D::HttpMinBytesPerSecond, 1024, 1, kGiB),
        Whole("ZV_HTTP_IDLE_TIMEOUT_SECONDS", &D::HttpIdleTimeoutSeconds, 75, 1, kDay),
        Text("ZV_HTTP_TEMP_DIR", &D::HttpTemporaryDir, "storage/tmp"),
        Whole("ZV_POOL_WAIT_MS", &D::PoolWaitMilliseconds, 5000, 1, 3'600'000),
        Whole("ZV_BACKEND_DEADLINE_MS", &D::BackendDeadlineMilliseconds, 5000, 1, 3'600'000),
        Flag("ZV_HTTP_DIAGNOSTIC_ROUTES", &D::HttpDiagnosticRoutes, false),
        Checked("ZV_HTTP_LISTEN_ADDRESS", &D::HttpListenAddress, "", kIpAddress),
        Checked("ZV_TRUSTED_PROXIES", &D::TrustedProxies, "", kAddressRanges),
        Flag("ZV_REQUEST_IDS", &D::RequestIds, false),
        Whole("ZV_HTTP_DRAIN_SECONDS", &D::HttpDrainSeconds, 0, 0, 3600),
        Whole("ZV_MEMORY_TRIM_SECONDS", &D::MemoryTrimSeconds, 10, 0, kDay),
        Checked("ZV_METRICS_LISTEN", &D::MetricsListen, "", kHostPort),
    };
}

constexpr const char* kAesKeyFile = "storage/app/private/aes.key";

std::string RandomAlnum(size_t n) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    while (out.size() < n) {
        unsigned char b[64];
        if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("no random source");
        for (unsigned char c : b) {
            if (c < 248 && out.size() < n) out += alphabet[c % 62];  // 248 = 4 * 62
        }
    }
    return out;
}

std::string LoadAesKey() {
    std::string key = Env().AesKey;  // 16 bytes when set: its form says so
    if (!key.empty()) return key;
    std::ifstream in(kAesKeyFile, std::ios::binary);
    if (in && std::getline(in, key) && key.size() == 16) return key;
    std::filesystem::create_directories(std::filesystem::path(kAesKeyFile).parent_path());
    key = RandomAlnum(16);
    if (auto err = zv::io::WriteOwnerOnly(kAesKeyFile, key); !err.ok())
        throw std::runtime_error(err.error().what());
    return key;
}

}  // namespace

const std::vector<Setting<Deployment>>& Settings() {
    static const std::vector<Setting<Deployment>> list = Declare();
    return list;
}

const Deployment& Env() {
    static const Deployment env = [] {
        auto read = ReadSettings([](const char* name) { return std::getenv(name); });
        if (!read.refusals.empty()) throw std::runtime_error(read.refusals.front());
        return std::move(read.values);
    }();
    return env;
}

const std::string& AesKey() {
    static const std::string key = LoadAesKey();
    return key;
}

}  // namespace configuration
