/*
 * Stores objects in an OSS bucket over signed HTTP requests. A method describes its call as a
 * Request; Send adds the date, headers and signature, and Call wraps Send to turn a refusal into
 * an error. Get and Exists use Send directly because they must look at the status themselves.
 * SignedUrl uses the same signing for a link that carries its signature in the query. Init checks
 * endpoint and bucket before publishing the driver, since host names are built from those values
 * as they stand.
 */
#include "utils/storage/oss/oss.hpp"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <ctime>
#include <map>

#include "platform/crypto/base64.hpp"
#include "platform/crypto/digest.hpp"
#include "platform/http/mime.hpp"
#include "platform/net/http_call.hpp"
#include "platform/net/url.hpp"

namespace storage::oss {
namespace {

// Init swaps the whole pointer, so a thread calling Instance gets either the old driver or the new
// one.
std::atomic<std::shared_ptr<const Driver>> current;

// One request to the bucket: the object, the verb, and what the signature covers.
struct Request {
    // The driver methods fill this struct by position, so a new or moved field must be matched in
    // each of those initialisers.
    std::string method;
    std::string key;  // normalised; empty for none
    std::string contentType;
    std::map<std::string, std::string> ossHeaders;  // lower-case x-oss-* names, sorted
    // Neither reader nor sink is owned; both must outlive the Send call.
    zv::io::Reader* reader = nullptr;
    int64_t length = -1;
    zv::io::File* sink = nullptr;
};

std::string Scheme(const Config& c) {
    return c.IsSsl ? "https://" : "http://";
}

// The key is signed unescaped, while Send escapes it in the URL. Bucket b and key a/c.txt give
// /b/a/c.txt.
std::string Resource(const Config& c, const std::string& key) {
    return "/" + c.Bucket + "/" + key;
}

// Base64 of HMAC-SHA1 over: verb, Content-MD5, Content-Type, date (or expiry), the x-oss-*
// headers as "name:value" lines, and the resource, joined by line feeds.
std::string Signature(const Config& c, const std::string& verb, const std::string& contentType,
                      const std::string& date, const std::map<std::string, std::string>& oss,
                      const std::string& resource) {
    // The second line feed after the verb leaves the Content-MD5 line empty, as no such header is
    // sent. Copying a.txt to c.txt in bucket b signs six lines: PUT, two empty ones, the date,
    // x-oss-copy-source:/b/a.txt and /b/c.txt.
    std::string text = verb + "\n\n" + contentType + "\n" + date + "\n";
    // The map iterates in name order, which the signature requires; an unordered container would
    // break it.
    for (const auto& [name, value] : oss) text += name + ":" + value + "\n";
    text += resource;
    return zv::crypto::Base64Encode(
        zv::crypto::Hmac(zv::crypto::HmacHash::Sha1, c.AccessKeySecret, text));
}

std::string Tag(const std::string& xml, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    // Takes the text of the first such element: for Code in <Code>NoSuchKey</Code>, a moves from 0
    // to 6, b is 15, and the 9 characters between are returned. A missing tag gives an empty
    // string.
    size_t a = xml.find(open);
    if (a == std::string::npos) return {};
    a += open.size();
    size_t b = xml.find(close, a);
    return b == std::string::npos ? std::string{} : xml.substr(a, b - a);
}

// The service's refusal as an error: status, error code, message and request id.
zv::Error ServiceError(const zv::net::HttpReply& reply) {
    std::string code = Tag(reply.body, "Code");
    std::string message = Tag(reply.body, "Message");
    std::string id = Tag(reply.body, "RequestId");
    // A reply to HEAD has no body to search, so the id can then come only from the header.
    if (id.empty()) id = reply.Header("x-oss-request-id");
    std::string text = "oss: status " + std::to_string(reply.status);
    if (!code.empty()) text += ", " + code;
    if (!message.empty()) text += ": " + message;
    if (!id.empty()) text += " (request " + id + ")";
    return zv::Error(text);
}

zv::Result<zv::net::HttpReply> Send(const Config& c, const Request& r) {
    // Taken once, because the Date header and the signed text must hold the same string.
    const std::string date = zv::http::HttpDate(static_cast<int64_t>(std::time(nullptr)));
    zv::net::HttpCall call;
    call.method = r.method;
    call.url = Scheme(c) + c.Bucket + "." + c.Endpoint + "/" + zv::net::PathEscape(r.key);
    // The content type sent here must equal the one passed to Signature, or the service computes a
    // different signature.
    call.headers = {{"Date", date}, {"Content-Type", r.contentType}};
    for (const auto& [name, value] : r.ossHeaders) call.headers.emplace_back(name, value);
    call.headers.emplace_back("Authorization", "OSS " + c.AccessKeyId + ":" +
                                                   Signature(c, r.method, r.contentType, date,
                                                             r.ossHeaders, Resource(c, r.key)));
    call.reader = r.reader;
    call.readerLength = r.length;
    call.sink = r.sink;
    return zv::net::Perform(call);
}

// Sends and turns every status but 2xx into the service's error.
zv::Result<zv::net::HttpReply> Call(const Config& c, const Request& r) {
    auto reply = Send(c, r);
    if (!reply) return reply;
    if (reply.value().status < 200 || reply.value().status > 299) {
        return ServiceError(reply.value());
    }
    return reply;
}

std::string ContentTypeOf(const std::string& key) {
    std::string type = zv::http::ContentTypeByExtension(key);
    return type.empty() ? "application/octet-stream" : type;
}

zv::Status Upload(const Config& c, const std::string& key, zv::io::Reader& r, int64_t length) {
    // The type is looked up on the normalised key, so it matches the name the object is stored
    // under.
    Request req{"PUT", NormalizeKey(key), ContentTypeOf(NormalizeKey(key)), {}, &r, length};
    return Call(c, req).status();
}

// A bucket name: 3 to 63 lower-case letters, digits and hyphens, not starting or ending with
// a hyphen.
bool ValidBucket(const std::string& b) {
    // The length test comes first, so front and back are not called on an empty name.
    if (b.size() < 3 || b.size() > 63 || b.front() == '-' || b.back() == '-') return false;
    return std::all_of(b.begin(), b.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-';
    });
}

// An endpoint: a host with an optional port, no scheme, path or blanks.
bool ValidEndpoint(const std::string& e) {
    if (e.empty()) return false;
    // A scheme is prefixed so that the URL parser can split the text; host:8080 passes, while
    // host:8080/x fails on its path.
    auto url = zv::net::ParseUrl("http://" + e);
    return url && !url.value().host.empty() && url.value().path.empty() && !url.value().hasQuery &&
           !url.value().hasFragment && !url.value().hasUserinfo &&
           e.find_first_of(" \t") == std::string::npos;
}

}  // namespace

zv::Status Driver::Put(const std::string& key, zv::io::Reader& r, int64_t) const {
    // The caller's length is not used; -1 marks it as not given, whereas PutFile passes the size
    // of the opened file.
    return Upload(config_, key, r, -1);
}

zv::Status Driver::PutFile(const std::string& key, const std::string& localFile) const {
    auto opened = OpenAsReadOnly(localFile);
    if (!opened) return opened.error();
    return Upload(config_, key, opened.value().file, opened.value().info.size);
}

zv::Result<std::unique_ptr<zv::io::ReadCloser>> Driver::Get(const std::string& key) const {
    int err = 0;
    // The body is collected in a temporary file, so a failed transfer is reported by Get itself
    // and not halfway through the caller's reading.
    auto body = zv::io::File::Temporary(err);
    if (!body.valid()) return zv::Error(zv::io::SysErrorText("open", "temporary file", err));
    Request req{"GET", NormalizeKey(key), "", {}, nullptr, -1, &body};
    // Call would not do here: with a sink set, the error text is in the file and not in the reply
    // body that ServiceError searches.
    auto reply = Send(config_, req);
    if (!reply) return reply.error();
    if (reply.value().status < 200 || reply.value().status > 299) {
        // The error document went to the file: read it back for the message.
        if (auto rewound = body.Rewind(); !rewound.ok()) return rewound.error();
        zv::net::HttpReply failed = reply.value();
        auto text = zv::io::ReadAll(body);
        // At most the first 65536 bytes are kept for the tag search.
        if (text) failed.body = text.value().substr(0, 64 * 1024);
        return ServiceError(failed);
    }
    // Receiving the body left the file position at its end; without the rewind the caller would
    // read nothing.
    if (auto rewound = body.Rewind(); !rewound.ok()) return rewound.error();
    return std::unique_ptr<zv::io::ReadCloser>(std::make_unique<zv::io::File>(std::move(body)));
}

zv::Status Driver::Copy(const std::string& srcKey, const std::string& destKey) const {
    Request req{"PUT", NormalizeKey(destKey), "", {}, nullptr, -1, nullptr};
    // Placed in ossHeaders so that Send both transmits and signs it. The copy happens within the
    // bucket, with no object data passing through this process.
    req.ossHeaders["x-oss-copy-source"] =
        "/" + config_.Bucket + "/" + zv::net::PathEscape(NormalizeKey(srcKey));
    return Call(config_, req).status();
}

zv::Status Driver::Rename(const std::string& srcKey, const std::string& destKey) const {
    // The source is deleted only after the copy succeeded. If the deletion fails, its error is
    // returned and both objects remain.
    if (auto err = Copy(srcKey, destKey); !err.ok()) return err;
    return Delete(srcKey);
}

zv::Result<bool> Driver::Exists(const std::string& key) const {
    Request req{"HEAD", NormalizeKey(key), "", {}, nullptr, -1, nullptr};
    auto reply = Send(config_, req);
    if (!reply) return reply.error();
    // A 404 is an answer here, not a failure, which is why Send is used instead of Call.
    if (reply.value().status == 404) return false;
    if (reply.value().status < 200 || reply.value().status > 299) {
        return ServiceError(reply.value());
    }
    return true;
}

zv::Result<int64_t> Driver::Size(const std::string& key) const {
    Request req{"HEAD", NormalizeKey(key), "", {}, nullptr, -1, nullptr};
    auto reply = Call(config_, req);
    if (!reply) return reply.error();
    const std::string length = reply.value().Header("Content-Length");
    int64_t size = 0;
    // The whole header must be a number: 1024 is accepted, while 12a stops at the a and is
    // refused.
    auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), size, 10);
    if (ec != std::errc{} || end != length.data() + length.size() || length.empty()) {
        return zv::Error("oss: Content-Length " + zv::net::Quote(length) +
                         " is not a decimal integer");
    }
    return size;
}

zv::Status Driver::Delete(const std::string& key) const {
    Request req{"DELETE", NormalizeKey(key), "", {}, nullptr, -1, nullptr};
    return Call(config_, req).status();
}

std::string Driver::SignedUrl(const std::string& key, int64_t expires) const {
    const std::string k = NormalizeKey(key);
    // The expiry takes the place of the date in the signed text, and the content type stays empty.
    const std::string signature =
        Signature(config_, "GET", "", std::to_string(expires), {}, Resource(config_, k));
    // Base64 may contain +, / and =, so the signature is escaped; a bare + in a query can be read
    // as a space.
    return Scheme(config_) + config_.Bucket + "." + config_.Endpoint + "/" +
           zv::net::PathEscape(k) + "?Expires=" + std::to_string(expires) +
           "&OSSAccessKeyId=" + zv::net::QueryEscape(config_.AccessKeyId) +
           "&Signature=" + zv::net::QueryEscape(signature);
}

std::string Driver::Url(const std::string& key) const {
    if (config_.IsPrivate) {
        return SignedUrl(key, static_cast<int64_t>(std::time(nullptr)) + kSignedUrlSeconds);
    }
    return Scheme(config_) + config_.Bucket + "." + config_.Endpoint + "/" + NormalizeKey(key);
}

zv::Result<std::shared_ptr<const Storage>> Init(const Config& config) {
    if (!ValidEndpoint(config.Endpoint)) {
        return zv::Error("oss: invalid endpoint " + zv::net::Quote(config.Endpoint));
    }
    if (!ValidBucket(config.Bucket)) {
        return zv::Error("oss: invalid bucket name " + zv::net::Quote(config.Bucket));
    }
    // Reached only with valid settings, so a refused configuration also leaves the previous driver
    // in current.
    auto driver = std::make_shared<const Driver>(config);
    current.store(driver);
    Register(std::string(storage::Oss), driver);
    return std::shared_ptr<const Storage>(driver);
}

std::shared_ptr<const Driver> Instance() {
    return current.load();
}

}  // namespace storage::oss
