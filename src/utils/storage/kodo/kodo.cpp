/*
 * Stores objects in a kodo bucket over HTTP. Uploads and management calls first ask RegionHosts
 * which hosts serve the bucket, and that answer is cached in the driver. Upload posts a form
 * carrying a signed token, while Manage sends the signed POST behind stat, move, copy and delete.
 * Get needs no region, since it downloads from the configured domain through Url. Init makes a
 * driver current for Instance and registers it as a storage.
 */
#include "utils/storage/kodo/kodo.hpp"

#include <atomic>
#include <ctime>

#include <nlohmann/json.hpp>

#include "platform/crypto/base64.hpp"
#include "platform/crypto/digest.hpp"
#include "platform/json/parse.hpp"
#include "platform/net/http_call.hpp"
#include "platform/net/url.hpp"

namespace storage::kodo {
namespace {

// The service's answer as a document; anything unreadable is a discarded (empty) one.
nlohmann::json ParseAnswer(const std::string& body) {
    auto doc = zv::json::Parse(body);
    return doc ? std::move(doc).value() : nlohmann::json(nlohmann::json::value_t::discarded);
}

// Null until the first Init. The atomic pointer lets Instance read while Init replaces the driver,
// and a caller holding the old one keeps it alive until done.
std::atomic<std::shared_ptr<const Driver>> current;

int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

std::string UrlSafe(std::string_view bytes) {
    return zv::crypto::Base64Encode(bytes, zv::crypto::Base64Alphabet::UrlSafe);
}

// The access key, ":" and the URL-safe Base64 of HMAC-SHA1 of the data under the secret key.
std::string Sign(const Config& c, std::string_view data) {
    return c.AccessKey + ":" +
           UrlSafe(zv::crypto::Hmac(zv::crypto::HmacHash::Sha1, c.SecretKey, data));
}

// "bucket:key" in URL-safe Base64, as management paths name an object.
std::string Entry(const Config& c, const std::string& key) {
    // Upload normalizes its key in the same way, so a path built here names the object that was
    // stored.
    return UrlSafe(c.Bucket + ":" + NormalizeKey(key));
}

// The service's refusal: the "error" member of its answer, else the status.
zv::Error ServiceError(const zv::net::HttpReply& reply) {
    auto doc = ParseAnswer(reply.body);
    // An unreadable body gives a discarded document, which is not an object, so it falls through
    // to the status text.
    if (doc.is_object() && doc.contains("error") && doc["error"].is_string()) {
        return zv::Error(doc["error"].get<std::string>());
    }
    return zv::Error("kodo: status " + std::to_string(reply.status));
}

bool Ok(const zv::net::HttpReply& reply) {
    return reply.status >= 200 && reply.status <= 299;
}

// The first domain of a service in a region description.
std::string FirstDomain(const nlohmann::json& region, const char* service) {
    // Indexing a const JSON object with a missing name is undefined in nlohmann::json, so each
    // contains check must come before its lookup.
    if (!region.contains(service)) return {};
    const auto& s = region[service];
    if (!s.is_object() || !s.contains("domains") || !s["domains"].is_array() ||
        s["domains"].empty() || !s["domains"][0].is_string())
        return {};
    return s["domains"][0].get<std::string>();
}

}  // namespace

// Returns the cached hosts until they expire, then queries again. The lock covers only the cache
// and not the request, so a slow query blocks nobody; callers who find the cache expired together
// may each send one, and the last to finish sets it. The method is const yet updates region_,
// which regionMu_ guards.
zv::Result<Driver::Region> Driver::RegionHosts() const {
    {
        std::lock_guard lk(regionMu_);
        if (region_.expiresAt > Now()) return region_;
    }
    zv::net::HttpCall call;
    call.url = Scheme() + hosts_.query + "/v4/query?ak=" + zv::net::QueryEscape(config_.AccessKey) +
               "&bucket=" + zv::net::QueryEscape(config_.Bucket);
    auto reply = zv::net::Perform(call);
    if (!reply) return reply.error();
    if (!Ok(reply.value())) return ServiceError(reply.value());
    auto doc = ParseAnswer(reply.value().body);
    if (!doc.is_object() || !doc.contains("hosts") || !doc["hosts"].is_array() ||
        doc["hosts"].empty() || !doc["hosts"][0].is_object()) {
        return zv::Error("kodo: region query answered without hosts");
    }
    const auto& first = doc["hosts"][0];
    // The expiry stays 0 until the lifetime is known below.
    Region region{FirstDomain(first, "up"), FirstDomain(first, "rs"), 0};
    // Returning here keeps an incomplete answer out of the cache, so the next call asks again.
    if (region.up.empty() || region.rs.empty()) {
        return zv::Error("kodo: region query answered without upload or management host");
    }
    // Without an integer ttl the hosts are kept for 86400 seconds, one day. The minimum of 60
    // below means that a ttl of 0 or less does not cause a query on every call.
    int64_t ttl = first.contains("ttl") && first["ttl"].is_number_integer()
                      ? first["ttl"].get<int64_t>()
                      : 86400;
    region.expiresAt = Now() + std::max<int64_t>(ttl, 60);
    std::lock_guard lk(regionMu_);
    region_ = region;
    return region;
}

std::string Driver::UploadToken() const {
    // The scope names the bucket alone, so the token is not tied to one key; the deadline limits
    // how long it can be used.
    nlohmann::json policy = {{"scope", config_.Bucket}, {"deadline", Now() + kUploadTokenSeconds}};
    // The signature is made over the encoded text, so exactly that text must follow it in the
    // token. Dumping or encoding the policy a second time would risk a mismatch.
    const std::string encoded = UrlSafe(policy.dump());
    return Sign(config_, encoded) + ":" + encoded;
}

zv::Status Driver::Upload(const std::string& key, zv::io::Reader& r, int64_t size) const {
    auto region = RegionHosts();
    if (!region) return region.error();
    const std::string k = NormalizeKey(key);
    zv::net::HttpCall call;
    call.method = "POST";
    call.url = Scheme() + region.value().up + "/";
    // The token is made after the region lookup, so a slow lookup does not use up its lifetime. An
    // empty key still needs a file name for the form part, and "file" fills in.
    call.form = {zv::net::FormPart::Text("token", UploadToken()), zv::net::FormPart::Text("key", k),
                 zv::net::FormPart::File("file", k.empty() ? "file" : k, r, size)};
    auto reply = zv::net::Perform(call);
    if (!reply) return reply.error();
    if (!Ok(reply.value())) return ServiceError(reply.value());
    return {};
}

// Sends one management command, which is carried entirely by the path, and returns the body of a
// 2xx answer. Other statuses become the service's error text.
zv::Result<std::string> Driver::Manage(const std::string& path) const {
    auto region = RegionHosts();
    if (!region) return region.error();
    zv::net::HttpCall call;
    call.method = "POST";
    call.url = Scheme() + region.value().rs + path;
    // The signed text is the path and a newline, with no body to add because none is sent. The
    // path must be the very string used in the URL, or the signature will not match.
    call.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                    {"Authorization", "QBox " + Sign(config_, path + "\n")}};
    auto reply = zv::net::Perform(call);
    if (!reply) return reply.error();
    if (!Ok(reply.value())) return ServiceError(reply.value());
    return reply.value().body;
}

zv::Result<Driver::Stat> Driver::StatObject(const std::string& key) const {
    auto body = Manage("/stat/" + Entry(config_, key));
    if (!body) return body.error();
    auto doc = ParseAnswer(body.value());
    // A successful answer without an integer size is an error, so it cannot pass for an empty
    // object.
    if (!doc.is_object() || !doc.contains("fsize") || !doc["fsize"].is_number_integer()) {
        return zv::Error("kodo: stat answered without a size");
    }
    return Stat{doc["fsize"].get<int64_t>()};
}

zv::Status Driver::Put(const std::string& key, zv::io::Reader& r, int64_t dataLength) const {
    return Upload(key, r, dataLength);
}

zv::Status Driver::PutFile(const std::string& key, const std::string& localFile) const {
    auto opened = OpenAsReadOnly(localFile);
    if (!opened) return opened.error();
    // The length comes from the opened file's own info, and opened keeps the file alive until the
    // upload returns.
    return Upload(key, opened.value().file, opened.value().info.size);
}

// Downloads into a temporary file and hands the caller a reader that owns it.
zv::Result<std::unique_ptr<zv::io::ReadCloser>> Driver::Get(const std::string& key) const {
    int err = 0;
    auto body = zv::io::File::Temporary(err);
    if (!body.valid()) return zv::Error(zv::io::SysErrorText("open", "temporary file", err));
    zv::net::HttpCall call;
    // Url signs the address when the bucket is private, so both kinds of bucket take the same path
    // here.
    call.url = Url(key);
    call.sink = &body;
    call.followRedirects = true;
    auto reply = zv::net::Perform(call);
    if (!reply) return reply.error();
    // Writing leaves the position at the end, so without this the caller would read nothing.
    if (auto rewound = body.Rewind(); !rewound.ok()) return rewound.error();
    return std::unique_ptr<zv::io::ReadCloser>(std::make_unique<zv::io::File>(std::move(body)));
}

zv::Status Driver::Rename(const std::string& srcKey, const std::string& destKey) const {
    // "force/true" asks the service to overwrite an object already stored under the destination
    // key. Only the outcome is kept, not the answer's body.
    return Manage("/move/" + Entry(config_, srcKey) + "/" + Entry(config_, destKey) + "/force/true")
        .status();
}

zv::Status Driver::Copy(const std::string& srcKey, const std::string& destKey) const {
    return Manage("/copy/" + Entry(config_, srcKey) + "/" + Entry(config_, destKey) + "/force/true")
        .status();
}

zv::Result<bool> Driver::Exists(const std::string& key) const {
    auto stat = StatObject(key);
    if (stat) return true;
    // Manage passes on no status code, so the error text is the only sign of a missing object.
    // ServiceError must keep handing over the service's words unchanged, or missing objects would
    // turn into errors here.
    if (stat.error().what() == "no such file or directory") return false;
    return stat.error();
}

zv::Result<int64_t> Driver::Size(const std::string& key) const {
    auto stat = StatObject(key);
    if (!stat) return stat.error();
    return stat.value().size;
}

zv::Status Driver::Delete(const std::string& key) const {
    return Manage("/delete/" + Entry(config_, key)).status();
}

// Does not normalize the key itself, so callers must do it first.
std::string Driver::PublicUrl(const std::string& normalizedKey) const {
    return Scheme() + config_.Domain + "/" + zv::net::PathEscape(normalizedKey);
}

std::string Driver::PrivateUrl(const std::string& key, int64_t deadline) const {
    std::string url = PublicUrl(NormalizeKey(key));
    // The deadline joins an existing query with "&" and otherwise starts one: a deadline of 1000
    // gives "?e=1000".
    url += (url.find('?') == std::string::npos ? "?e=" : "&e=") + std::to_string(deadline);
    // The signature covers the URL with its deadline, so the token has to be added last, and
    // changing the deadline afterwards would break it.
    return url + "&token=" + Sign(config_, url);
}

// A private bucket's address is valid for kSignedUrlSeconds from this call, so ask for a new one
// instead of storing it.
std::string Driver::Url(const std::string& key) const {
    if (config_.IsPrivate) return PrivateUrl(key, Now() + kSignedUrlSeconds);
    return PublicUrl(NormalizeKey(key));
}

// Instance and the registry get the same driver object, and with it one shared region cache. A
// further call replaces the current driver with a new one whose cache is its own.
zv::Result<std::shared_ptr<const Storage>> Init(const Config& config) {
    auto driver = std::make_shared<const Driver>(config);
    current.store(driver);
    Register(std::string(storage::Kodo), driver);
    return std::shared_ptr<const Storage>(driver);
}

std::shared_ptr<const Driver> Instance() {
    return current.load();
}

}  // namespace storage::kodo
