#include "configuration/deployment.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "platform/io/whole_file.hpp"

namespace configuration {
namespace {

std::string Text(const char* name, std::string fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::string(v) : fallback;
}

int64_t Number(const char* name, int64_t fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    char* end = nullptr;
    long long n = std::strtoll(v, &end, 10);
    return end != v && *end == '\0' && n > 0 ? n : fallback;
}

std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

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

Deployment Load() {
    Deployment d;
    d.AdminPassword = Text("ZV_ADMIN_PASSWORD", "");
    d.AdminEmail = Text("ZV_ADMIN_EMAIL", "admin@example.com");
    d.SeedMailDomain = Text("ZV_SEED_MAIL_DOMAIN", "example.com");
    d.SeedUserPassword = Text("ZV_SEED_USER_PASSWORD", "");
    d.PublicUrl = Text("ZV_PUBLIC_URL", "");
    d.QuoteServiceUrl = Text("ZV_QUOTE_SERVICE_URL", "https://quotes.example.com");
    d.ProductPageUrl = Text("ZV_PRODUCT_PAGE_URL", "https://example.com/vo-ded-ide");
    d.SiteKeywords = Text("ZV_SITE_KEYWORDS", "网页机器人,聊天机器人,自定义接口");
    d.SupportUrl = Text("ZV_SUPPORT_URL", "https://example.com/support");
    d.InstallTemplatePassword = Text("ZV_INSTALL_TEMPLATE_PASSWORD", "");
    d.RandomVideoLinks = Text("ZV_RANDOM_VIDEO_LINKS", DefaultVideoLinks());
    d.RandomImageLinks = Text("ZV_RANDOM_IMAGE_LINKS", DefaultImageLinks());
    d.ShortVideoPrefixes =
        SplitComma(Text("ZV_SHORT_VIDEO_PREFIXES",
                        "https://v.douyin.com,https://v.kuaishou.com,https://h5.pipix.com"));
    d.IpLocationUrl = Text("ZV_IP_LOCATION_URL", "https://apis.map.qq.com");
    d.IpLocationKey = Text("ZV_IP_LOCATION_KEY", "AAAAA-BBBBB-CCCCC-DDDDD-EEEEE-FFFFF");
    d.FetchTimeoutSeconds = Number("ZV_FETCH_TIMEOUT_SECONDS", d.FetchTimeoutSeconds);
    d.FetchMaxBytes = Number("ZV_FETCH_MAX_BYTES", d.FetchMaxBytes);
    d.IpLocationTimeoutSeconds =
        Number("ZV_IP_LOCATION_TIMEOUT_SECONDS", d.IpLocationTimeoutSeconds);
    d.Diagnostics = Text("ZV_DIAGNOSTICS", "1") != "0";
    d.DiagnosticMaxBytes = Number("ZV_DIAGNOSTIC_MAX_BYTES", d.DiagnosticMaxBytes);
    d.HttpMaxBodyBytes = Number("ZV_HTTP_MAX_BODY_BYTES", d.HttpMaxBodyBytes);
    d.HttpMaxUploadBytes = Number("ZV_HTTP_MAX_UPLOAD_BYTES", d.HttpMaxUploadBytes);
    d.HttpMaxBodiesInFlightBytes =
        Number("ZV_HTTP_MAX_BODIES_IN_FLIGHT_BYTES", d.HttpMaxBodiesInFlightBytes);
    d.HttpMaxHeaderBytes = Number("ZV_HTTP_MAX_HEADER_BYTES", d.HttpMaxHeaderBytes);
    d.HttpWorkers = Number("ZV_HTTP_WORKERS", d.HttpWorkers);
    d.HttpQueueLength = Number("ZV_HTTP_QUEUE_LENGTH", d.HttpQueueLength);
    d.HttpOutgoingCalls = Number("ZV_HTTP_OUTGOING_CALLS", d.HttpOutgoingCalls);
    d.HttpMaxConnections = Number("ZV_HTTP_MAX_CONNECTIONS", d.HttpMaxConnections);
    d.HttpHeaderTimeoutSeconds =
        Number("ZV_HTTP_HEADER_TIMEOUT_SECONDS", d.HttpHeaderTimeoutSeconds);
    d.HttpBodyTimeoutSeconds = Number("ZV_HTTP_BODY_TIMEOUT_SECONDS", d.HttpBodyTimeoutSeconds);
    d.HttpIdleTimeoutSeconds = Number("ZV_HTTP_IDLE_TIMEOUT_SECONDS", d.HttpIdleTimeoutSeconds);
    d.HttpWriteTimeoutSeconds = Number("ZV_HTTP_WRITE_TIMEOUT_SECONDS", d.HttpWriteTimeoutSeconds);
    d.HttpMinBytesPerSecond = Number("ZV_HTTP_MIN_BYTES_PER_SECOND", d.HttpMinBytesPerSecond);
    d.HttpTemporaryDir = Text("ZV_HTTP_TEMP_DIR", "storage/tmp");
    d.HttpDiagnosticRoutes = Text("ZV_HTTP_DIAGNOSTIC_ROUTES", "0") == "1";
    d.PoolWaitMilliseconds = Number("ZV_POOL_WAIT_MS", d.PoolWaitMilliseconds);
    d.BackendDeadlineMilliseconds = Number("ZV_BACKEND_DEADLINE_MS", d.BackendDeadlineMilliseconds);
    d.ImageMaxPixels = Number("ZV_IMAGE_MAX_PIXELS", d.ImageMaxPixels);
    d.HttpListenAddress = Text("ZV_HTTP_LISTEN_ADDRESS", "");
    d.TrustedProxies = Text("ZV_TRUSTED_PROXIES", "");
    d.RequestIds = Text("ZV_REQUEST_IDS", "0") == "1";
    d.HttpDrainSeconds = Number("ZV_HTTP_DRAIN_SECONDS", d.HttpDrainSeconds);
    d.MetricsListen = Text("ZV_METRICS_LISTEN", "");
    d.MemoryTrimSeconds = Number("ZV_MEMORY_TRIM_SECONDS", d.MemoryTrimSeconds);
    return d;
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
    std::string key = Text("ZV_AES_KEY", "");
    if (!key.empty()) {
        if (key.size() != 16) throw std::runtime_error("ZV_AES_KEY must be 16 bytes");
        return key;
    }
    std::ifstream in(kAesKeyFile, std::ios::binary);
    if (in && std::getline(in, key) && key.size() == 16) return key;
    std::filesystem::create_directories(std::filesystem::path(kAesKeyFile).parent_path());
    key = RandomAlnum(16);
    if (auto err = zv::io::WriteOwnerOnly(kAesKeyFile, key); !err.ok())
        throw std::runtime_error(err.error().what());
    return key;
}

}  // namespace

const Deployment& Env() {
    static const Deployment env = Load();
    return env;
}

const std::string& AesKey() {
    static const std::string key = LoadAesKey();
    return key;
}

}  // namespace configuration
