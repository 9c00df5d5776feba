// The OSS driver against a local stand-in that checks every request's signature the way the
// service documents it (HMAC-SHA1 over verb, Content-MD5, Content-Type, Date, the x-oss-*
// headers and the resource) and keeps objects in memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <vector>

#include "../encryptAndDecrypt/temp_cwd.hpp"
#include "../support/local_http_server.hpp"
#include "../support/slurp.hpp"
#include "platform/net/http_call.hpp"
#include "standin.hpp"
#include "utils/storage/oss/oss.hpp"

namespace {

const std::string kKeyId = "test-key-id";
const std::string kSecret = "test-key-secret";
const std::string kBucket = "zv-bucket";

// Error body in the service's XML shape. The tests look for the Code in the driver's error text,
// so the code has to travel from here through the driver.
std::string Xml(const std::string& code, const std::string& message) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" +
           message + "</Message><RequestId>standin-1</RequestId></Error>";
}

// Answers the driver's requests over real HTTP and recomputes each signature itself. Tests look at
// the outcome from two sides: objects shows what was stored, Requests() shows the headers as they
// arrived.
class OssStandIn {
  public:
    OssStandIn()
        : server_(
              [this](const zvtest::Request& r, zvtest::LocalHttpServer&) { return Handle(r); }) {}

    // A host name rather than an IP address, because the bucket is put in front of it as a
    // subdomain.
    std::string Endpoint() const { return "localhost:" + std::to_string(server_.port()); }
    standin::Objects objects;
    std::vector<zvtest::Request> Requests() { return server_.Requests(); }

  private:
    // Runs on a connection thread of the server. The host and the signature are checked before any
    // method is handled, so a refused request never touches objects.
    std::string Handle(const zvtest::Request& r) {
        const std::string host = r.Header("Host");
        if (host != kBucket + "." + Endpoint()) return Fail(400, "InvalidBucketName", host);
        // The key is the decoded path without its leading slash, and the resource to sign is built
        // from that decoded form. A driver that signs the escaped path gets a 403 for keys with
        // escapes.
        const std::string key = standin::PathOf(r.target).substr(1);
        const std::string resource = "/" + kBucket + "/" + key;
        if (auto sig = standin::QueryParam(r.target, "Signature")) {
            // A signed URL: only GET, expiry in the future.
            auto expires = standin::QueryParam(r.target, "Expires").value_or("0");
            // The signed text has empty Content-MD5 and Content-Type, hence the newlines in a row,
            // and Expires stands where the Date would be. QueryParam turns a bare '+' into a
            // space, so a Base64 signature must arrive percent-escaped to match.
            if (standin::QueryParam(r.target, "OSSAccessKeyId").value_or("") != kKeyId ||
                *sig != standin::Base64(
                            standin::HmacSha1(kSecret, "GET\n\n\n" + expires + "\n" + resource)))
                return Fail(403, "SignatureDoesNotMatch", "signed url");
            // Reached only after the signature matched, so a value that was not signed with the
            // secret is never parsed. An expiry equal to the current second still passes.
            if (std::stoll(expires) < std::time(nullptr))
                return Fail(403, "AccessDenied", "expired");
        } else if (r.Header("Authorization") != "OSS " + kKeyId + ":" + Expected(r, resource)) {
            return Fail(403, "SignatureDoesNotMatch", "The request signature does not match.");
        }
        if (r.method == "PUT") {
            // A PUT with this header is a copy and its body is ignored; without it the body
            // becomes the object.
            std::string source = r.Header("x-oss-copy-source");
            if (!source.empty()) {
                source = standin::UrlDecode(source);
                const std::string prefix = "/" + kBucket + "/";
                // For "/zv-bucket/dir/ab.txt" the prefix is 11 characters long and the source key
                // is "dir/ab.txt". A source in another bucket counts as a missing key.
                auto data = source.rfind(prefix, 0) == 0 ? objects.Get(source.substr(prefix.size()))
                                                         : std::nullopt;
                if (!data) return Fail(404, "NoSuchKey", "The specified key does not exist.");
                objects.Put(key, *data);
                return zvtest::Answer(200, "<CopyObjectResult/>", "application/xml");
            }
            objects.Put(key, r.body);
            return zvtest::Answer(200, "");
        }
        auto data = objects.Get(key);
        if (r.method == "GET") {
            if (!data) return Fail(404, "NoSuchKey", "The specified key does not exist.");
            return zvtest::Answer(200, *data, "application/octet-stream");
        }
        // HEAD answers are written by hand because Answer would append a body and take the length
        // from it. Here Content-Length states the object's size while no body follows.
        if (r.method == "HEAD") {
            if (!data)
                return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(data->size()) +
                   "\r\nConnection: close\r\n\r\n";
        }
        if (r.method == "DELETE") {
            objects.Erase(key);
            return "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
        }
        return Fail(405, "MethodNotAllowed", r.method);
    }

    // Rebuilds the text the driver must have signed from the headers as received. The header names
    // are lowercased and the map sorts them, so the order and case used on the wire do not matter.
    static std::string Expected(const zvtest::Request& r, const std::string& resource) {
        std::map<std::string, std::string> oss;
        for (const auto& [name, value] : r.headers) {
            std::string lower;
            for (char c : name)
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower.rfind("x-oss-", 0) == 0) oss[lower] = value;
        }
        std::string text = r.method + "\n" + r.Header("Content-MD5") + "\n" +
                           r.Header("Content-Type") + "\n" + r.Header("Date") + "\n";
        // Values go in exactly as sent: an escaped copy source is signed in its escaped form,
        // unlike the key in the resource.
        for (const auto& [k, v] : oss) text += k + ":" + v + "\n";
        return standin::Base64(standin::HmacSha1(kSecret, text + resource));
    }

    static std::string Fail(int status, const std::string& code, const std::string& message) {
        return zvtest::Answer(status, Xml(code, message), "application/xml");
    }

    // Declared after objects on purpose: it starts last and is destroyed first, and its destructor
    // joins the threads that still use objects.
    zvtest::LocalHttpServer server_;
};

storage::oss::Config ConfigFor(const OssStandIn& s, const std::string& secret = kSecret) {
    return {kKeyId, secret, kBucket, s.Endpoint(), false, false};
}

TEST(OssDriver, EveryOperationAgainstTheStandIn) {
    OssStandIn s;
    storage::oss::Driver disk(ConfigFor(s));

    std::string big(200 * 1024 + 3, 'x');
    // A repeating alphabet instead of one letter, so that lost or swapped pieces of the 204803
    // bytes show up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    zv::io::StringReader r(big);
    ASSERT_TRUE(disk.Put("dir/a b.txt", r, static_cast<int64_t>(big.size())).ok());
    EXPECT_EQ(s.objects.Get("dir/ab.txt"), big);  // normalised, streamed in chunks
    // The server records a request before it answers, so once Put has returned, the last entry is
    // that PUT.
    auto put = s.Requests().back();
    EXPECT_EQ(put.Header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(put.Header("Content-Type"), "text/plain; charset=utf-8");

    EXPECT_TRUE(disk.Exists("dir/ab.txt").value());
    EXPECT_EQ(disk.Size("dir/ab.txt").value(), static_cast<int64_t>(big.size()));
    auto got = disk.Get("dir/ab.txt");
    ASSERT_TRUE(got.ok()) << got.error().what();
    EXPECT_EQ(zvtest::Slurp(*got.value()), big);
    got.value()->Close();

    ASSERT_TRUE(disk.Copy("dir/ab.txt", "copy/c.txt").ok());
    EXPECT_EQ(s.objects.Get("copy/c.txt"), big);
    ASSERT_TRUE(disk.Rename("copy/c.txt", "moved/d.txt").ok());
    // A rename has to leave nothing under the old key, which a plain copy would.
    EXPECT_FALSE(s.objects.Get("copy/c.txt"));
    EXPECT_EQ(s.objects.Get("moved/d.txt"), big);

    ASSERT_TRUE(disk.Delete("moved/d.txt").ok());
    auto exists = disk.Exists("moved/d.txt");
    // A missing object is a successful answer of false, not an error, so ok() is checked apart
    // from the value.
    ASSERT_TRUE(exists.ok());
    EXPECT_FALSE(exists.value());
}

TEST(OssDriver, KeysOutsideAsciiAreEscapedOnTheWireAndSignedRaw) {
    OssStandIn s;
    storage::oss::Driver disk(ConfigFor(s));
    zv::io::StringReader r("图");
    // The length counts bytes: the one character of the body takes 3 bytes in UTF-8.
    ASSERT_TRUE(disk.Put("目录/图 片+1%.png", r, 3).ok());
    // Only the space is dropped by normalising. '+' and '%' belong to the key and must survive the
    // trip through the URL path, where '+' does not mean a space.
    EXPECT_EQ(s.objects.Get("目录/图片+1%.png"), "图");
    EXPECT_EQ(disk.Size("目录/图片+1%.png").value(), 3);
    ASSERT_TRUE(disk.Copy("目录/图片+1%.png", "其他/副本.png").ok());
    EXPECT_EQ(s.objects.Get("其他/副本.png"), "图");
}

TEST(OssDriver, PutFileSendsTheLengthAndTakesThePathAsGiven) {
    testing_support::TempCwd cwd;
    std::ofstream("local.bin", std::ios::binary) << std::string(5000, 'z');
    OssStandIn s;
    storage::oss::Driver disk(ConfigFor(s));
    ASSERT_TRUE(disk.PutFile("up/local.bin", "local.bin").ok());
    EXPECT_EQ(s.objects.Get("up/local.bin"), std::string(5000, 'z'));
    // The size of a file is known beforehand, so the body is expected with a plain length, unlike
    // the chunked Put above.
    EXPECT_EQ(s.Requests().back().Header("Content-Length"), "5000");
    EXPECT_EQ(disk.PutFile("up/x", "missing.bin").error(), storage::FileNotFoundErr);
}

TEST(OssDriver, ServiceErrorsPassThrough) {
    OssStandIn s;
    storage::oss::Driver disk(ConfigFor(s));
    auto size = disk.Size("none");
    ASSERT_FALSE(size.ok());
    // A HEAD answer has no body to carry an error code, so only the status can be looked for.
    EXPECT_NE(size.error().what().find("404"), std::string::npos) << size.error().what();
    auto got = disk.Get("none");
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().what().find("NoSuchKey"), std::string::npos) << got.error().what();
    // A failed copy deletes nothing.
    s.objects.Put("keep", "k");
    // The target exists already, so the test also shows that a failed copy leaves it untouched.
    auto renamed = disk.Rename("none", "keep");
    ASSERT_FALSE(renamed.ok());
    EXPECT_NE(renamed.error().what().find("NoSuchKey"), std::string::npos);
    EXPECT_EQ(s.objects.Get("keep"), "k");

    storage::oss::Driver wrong(ConfigFor(s, "not-the-secret"));
    zv::io::StringReader r("x");
    auto put = wrong.Put("k", r, 1);
    ASSERT_FALSE(put.ok());
    EXPECT_NE(put.error().what().find("SignatureDoesNotMatch"), std::string::npos)
        << put.error().what();
    EXPECT_FALSE(s.objects.Get("k"));
    // Exists must tell a 404, which means false, from a 403, which has to come back as an error.
    // The object is there, so false would be a wrong answer.
    EXPECT_FALSE(wrong.Exists("keep").ok());  // a refusal is no answer to existence
}

TEST(OssDriver, PublicAndSignedUrls) {
    OssStandIn s;
    auto config = ConfigFor(s);
    config.IsSsl = true;
    config.Endpoint = "oss-cn-hangzhou.aliyuncs.com";
    EXPECT_EQ(storage::oss::Driver(config).Url("a/b c.png"),
              "https://zv-bucket.oss-cn-hangzhou.aliyuncs.com/a/bc.png");
    config.IsSsl = false;
    EXPECT_EQ(storage::oss::Driver(config).Url("x"),
              "http://zv-bucket.oss-cn-hangzhou.aliyuncs.com/x");

    // A signed URL lets a plain GET read a private object for 3600 seconds.
    auto local = ConfigFor(s);
    local.IsPrivate = true;
    storage::oss::Driver disk(local);
    s.objects.Put("private/p.png", "secret-bytes");
    const int64_t before = std::time(nullptr);
    const std::string url = disk.Url("private/p.png");
    auto expires = standin::QueryParam(url.substr(url.find('/', 8)), "Expires");
    ASSERT_TRUE(expires);
    EXPECT_GE(std::stoll(*expires), before + 3600);
    // One second of slack, in case the clock ticks between reading before and building the URL.
    EXPECT_LE(std::stoll(*expires), before + 3601);
    zv::net::HttpCall call;
    call.url = url;
    auto reply = zv::net::Perform(call);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.value().status, 200);
    EXPECT_EQ(reply.value().body, "secret-bytes");

    // Correctly signed but already out of date, so the refusal comes from the expiry check alone.
    call.url = disk.SignedUrl("private/p.png", before - 10);  // expired
    EXPECT_EQ(zv::net::Perform(call).value().status, 403);
    std::string tampered = url;
    // Changing the first digit moves the expiry far into the future. The expiry check would let it
    // pass, so the 403 must come from the signature, which covers the old value.
    tampered.replace(tampered.find("Expires=") + 8, 1, "9");
    call.url = tampered;
    EXPECT_EQ(zv::net::Perform(call).value().status, 403);
}

TEST(OssDriver, InitRefusesWhatTheClientRefuses) {
    // The instance is shared by the whole process and another test may have set it, so the test
    // compares with the earlier value instead of expecting none.
    const auto before = storage::oss::Instance();
    // Each name breaks one rule: capitals, fewer than three characters, a hyphen at either end, an
    // underscore.
    for (const std::string bucket : {"UPPER", "ab", "-lead", "trail-", "under_score"}) {
        storage::oss::Config c{"id", "secret", bucket, "oss-cn-hangzhou.aliyuncs.com", true, false};
        auto init = storage::oss::Init(c);
        EXPECT_FALSE(init.ok()) << bucket;
    }
    for (const std::string endpoint : {"", "http://host/x", "host/path", "a b"}) {
        storage::oss::Config c{"id", "secret", "good-bucket", endpoint, true, false};
        EXPECT_FALSE(storage::oss::Init(c).ok()) << endpoint;
    }
    // A refused Init must leave the driver in use as it was.
    EXPECT_EQ(storage::oss::Instance(), before);

    storage::oss::Config good{"id", "secret", "good-bucket", "oss-cn-hangzhou.aliyuncs.com",
                              true, false};
    auto init = storage::oss::Init(good);
    ASSERT_TRUE(init.ok());
    // Success also registers the driver under the name "oss", and the lookup has to give the same
    // object that Init returned.
    EXPECT_EQ(storage::Disk("oss").value(), init.value());
}

}  // namespace
