// The Kodo driver against a local stand-in of the region query, the upload host, the
// management host and the download domain. The stand-in checks upload tokens (access key, the
// URL-safe Base64 of HMAC-SHA1 over the encoded policy, the policy's scope and deadline),
// QBox management signatures (HMAC-SHA1 over path and line feed) and private download tokens.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include <nlohmann/json.hpp>

#include "../encryptAndDecrypt/temp_cwd.hpp"
#include "../support/local_http_server.hpp"
#include "../support/slurp.hpp"
#include "platform/net/http_call.hpp"
#include "standin.hpp"
#include "utils/storage/kodo/kodo.hpp"

namespace {

const std::string kAccess = "kodo-access";
const std::string kKodoSecret = "kodo-secret";
const std::string kKodoBucket = "zv-kodo";

std::string Json(int status, const nlohmann::json& body) {
    return zvtest::Answer(status, body.dump());
}

// Kodo answers 612, not 404, when a management call names a missing object. The tests expect this
// error text to come back through the driver.
std::string NoSuchFile() {
    return Json(612, {{"error", "no such file or directory"}});
}

// The fields of a multipart/form-data body.
std::map<std::string, std::string> FormFields(const zvtest::Request& r) {
    std::map<std::string, std::string> out;
    const std::string type = r.Header("Content-Type");
    // The 9 skips "boundary=". The boundary is taken to be the last parameter of the header and
    // unquoted.
    const std::string delimiter = "--" + type.substr(type.find("boundary=") + 9);
    size_t pos = r.body.find(delimiter);
    while (pos != std::string::npos) {
        size_t start = pos + delimiter.size();
        // Two dashes right after the delimiter mark the end of the form.
        if (r.body.compare(start, 2, "--") == 0) break;
        size_t headEnd = r.body.find("\r\n\r\n", start);
        // The line break before a delimiter belongs to the delimiter and not to the value, so it
        // is part of the search and binary file content keeps its exact length.
        size_t next = r.body.find("\r\n" + delimiter, headEnd);
        std::string head = r.body.substr(start, headEnd - start);
        // The 6 skips name=" and the value runs to the next quote. The first match counts, so the
        // field name has to stand before a filename, which contains the same characters.
        size_t n = head.find("name=\"") + 6;
        out[head.substr(n, head.find('"', n) - n)] = r.body.substr(headEnd + 4, next - headEnd - 4);
        // Steps over the CRLF so that pos is on the delimiter again, as it was for the first part.
        pos = next == std::string::npos ? next : next + 2;
    }
    return out;
}

// One local server plays all the Kodo hosts. Handle picks the role from method and path, and the
// roles share the object store, so what an upload puts there can be seen by management calls and
// downloads, and by the test through objects.
class KodoStandIn {
  public:
    KodoStandIn()
        : server_(
              [this](const zvtest::Request& r, zvtest::LocalHttpServer&) { return Handle(r); }) {}

    std::string Host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    standin::Objects objects;
    // When set, a download without a token is refused. It is separate from the driver's own
    // private setting, so a test can make the two disagree.
    bool privateBucket = false;
    std::vector<zvtest::Request> Requests() { return server_.Requests(); }

  private:
    std::string Handle(const zvtest::Request& r) {
        const std::string path = r.target.substr(0, r.target.find('?'));
        // The query has to be matched before the general GET below, which would take it for a
        // download; likewise the upload to "/" comes before the other POSTs.
        if (r.method == "GET" && path == "/v4/query") {
            if (standin::QueryParam(r.target, "ak") != kAccess ||
                standin::QueryParam(r.target, "bucket") != kKodoBucket)
                return Json(404, {{"error", "no such bucket"}});
            // Both the upload and the management domain lead back to this server, so the driver's
            // later calls arrive here too.
            nlohmann::json hosts = {{"region", "z0"},
                                    {"ttl", 86400},
                                    {"up", {{"domains", {Host()}}}},
                                    {"rs", {{"domains", {Host()}}}}};
            return Json(200, {{"hosts", {hosts}}});
        }
        if (r.method == "POST" && path == "/") return Upload(r);
        if (r.method == "POST") return Manage(r, path);
        if (r.method == "GET") return Download(r, path);
        return Json(405, {{"error", "method not allowed"}});
    }

    // The token reads access key, signature and encoded policy, joined by colons. URL-safe Base64
    // has no colon, so the first two colons are the separators.
    std::string Upload(const zvtest::Request& r) {
        auto form = FormFields(r);
        const std::string token = form["token"];
        const size_t a = token.find(':'), b = token.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            return Json(401, {{"error", "bad token"}});
        const std::string policyText = token.substr(b + 1);
        if (token.substr(0, a) != kAccess ||
            token.substr(a + 1, b - a - 1) !=
                standin::UrlSafeBase64(standin::HmacSha1(kKodoSecret, policyText)))
            return Json(401, {{"error", "bad token"}});
        // With exceptions turned off, text that is no JSON gives a discarded value, which is not
        // an object and so ends in the 401 below.
        auto policy = nlohmann::json::parse(standin::FromUrlSafeBase64(policyText), nullptr, false);
        // A policy without a deadline counts as deadline 0 and is therefore expired.
        if (!policy.is_object() || policy.value("scope", "") != kKodoBucket ||
            policy.value("deadline", int64_t{0}) <= std::time(nullptr))
            return Json(401, {{"error", "bad token"}});
        objects.Put(form["key"], form["file"]);
        return Json(200, {{"key", form["key"]}, {"hash", "FhashOf"}});
    }

    // The path carries the whole command, for example /stat/ENTRY or /move/FROM/TO/force/true, and
    // its signature covers the path and a line feed.
    std::string Manage(const zvtest::Request& r, const std::string& path) {
        const std::string expected =
            "QBox " + kAccess + ":" +
            standin::UrlSafeBase64(standin::HmacSha1(kKodoSecret, path + "\n"));
        if (r.Header("Authorization") != expected) return Json(401, {{"error", "bad token"}});
        std::vector<std::string> parts;
        // Splits the path after its leading slash: "/stat/abc" gives "stat" and "abc". The last
        // part has no slash behind it, so the end of the path stands in for one.
        for (size_t pos = 1; pos <= path.size();) {
            size_t slash = path.find('/', pos);
            if (slash == std::string::npos) slash = path.size();
            parts.push_back(path.substr(pos, slash - pos));
            pos = slash + 1;
        }
        // An entry decodes to bucket:key, so "zv-kodo:dir/a" gives "dir/a". For another bucket the
        // result is a key that the tests never store, and a source lookup with it ends as a
        // missing file.
        auto keyOf = [](const std::string& entry) {
            std::string decoded = standin::FromUrlSafeBase64(entry);
            return decoded.rfind(kKodoBucket + ":", 0) == 0 ? decoded.substr(kKodoBucket.size() + 1)
                                                            : "\x01wrong bucket";
        };
        const std::string op = parts[0];
        // The source is looked up before the operation is chosen, so stat, delete, move and copy
        // answer alike when it is missing.
        auto src = objects.Get(keyOf(parts.at(1)));
        if (!src) return NoSuchFile();
        if (op == "stat") {
            return Json(200, {{"fsize", src->size()}, {"hash", "Fh"}, {"putTime", 1}});
        }
        if (op == "delete") {
            objects.Erase(keyOf(parts[1]));
            return Json(200, nlohmann::json::object());
        }
        // Moves and copies are accepted only with the force/true ending, which lets them overwrite
        // the target.
        if ((op == "move" || op == "copy") && parts.size() == 5 && parts[3] == "force" &&
            parts[4] == "true") {
            objects.Put(keyOf(parts[2]), *src);
            if (op == "move") objects.Erase(keyOf(parts[1]));
            return Json(200, nlohmann::json::object());
        }
        return Json(400, {{"error", "bad request"}});
    }

    std::string Download(const zvtest::Request& r, const std::string& path) {
        if (auto token = standin::QueryParam(r.target, "token")) {
            // The signature covers the full URL up to the token, including the e parameter, so the
            // token has to come after e in the query.
            const std::string signedPart =
                "http://" + r.Header("Host") + r.target.substr(0, r.target.find("&token="));
            const std::string expected =
                kAccess + ":" + standin::UrlSafeBase64(standin::HmacSha1(kKodoSecret, signedPart));
            // A missing expiry is read as 0, which is long past, so the token is refused.
            auto e = standin::QueryParam(r.target, "e").value_or("0");
            if (*token != expected || std::stoll(e) < std::time(nullptr))
                return zvtest::Answer(401, "{\"error\":\"token out of date\"}");
        } else if (privateBucket) {
            return zvtest::Answer(401, "{\"error\":\"download token not specified\"}");
        }
        // Decoding turns the percent-encoded path back into the stored key, and substr drops the
        // leading slash.
        auto data = objects.Get(standin::UrlDecode(path).substr(1));
        if (!data) return zvtest::Answer(404, "{\"error\":\"Document not found\"}");
        return zvtest::Answer(200, *data, "application/octet-stream");
    }

    // Declared last so that it is built after the store and the flag its handler reads, and
    // destroyed before them.
    zvtest::LocalHttpServer server_;
};

storage::kodo::Driver DiskFor(const KodoStandIn& s, bool isPrivate = false,
                              const std::string& secret = kKodoSecret) {
    return storage::kodo::Driver({kAccess, kKodoBucket, s.Host(), secret, false, isPrivate},
                                 {s.Host()});
}

TEST(KodoDriver, EveryOperationAgainstTheStandIn) {
    KodoStandIn s;
    auto disk = DiskFor(s);
    std::string big(150 * 1024, '\0');
    // The pattern repeats every 253 bytes, which does not line up with power-of-two blocks, so
    // lost or swapped blocks would show in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 253);
    zv::io::StringReader r(big);
    ASSERT_TRUE(disk.Put("dir/a b.bin", r, static_cast<int64_t>(big.size())).ok());
    // The key was given as "dir/a b.bin"; the driver removes the blank before it uploads.
    EXPECT_EQ(s.objects.Get("dir/ab.bin"), big);

    EXPECT_TRUE(disk.Exists("dir/ab.bin").value());
    EXPECT_EQ(disk.Size("dir/ab.bin").value(), static_cast<int64_t>(big.size()));
    auto got = disk.Get("dir/ab.bin");
    ASSERT_TRUE(got.ok()) << got.error().what();
    EXPECT_EQ(zvtest::Slurp(*got.value()), big);

    ASSERT_TRUE(disk.Copy("dir/ab.bin", "copy/c.bin").ok());
    EXPECT_EQ(s.objects.Get("copy/c.bin"), big);
    ASSERT_TRUE(disk.Rename("copy/c.bin", "moved/d.bin").ok());
    EXPECT_FALSE(s.objects.Get("copy/c.bin"));
    EXPECT_EQ(s.objects.Get("moved/d.bin"), big);
    ASSERT_TRUE(disk.Delete("moved/d.bin").ok());
    EXPECT_FALSE(s.objects.Get("moved/d.bin"));

    // The region is asked once and kept.
    int queries = 0;
    // rfind with position 0 tests for a prefix, and its result adds 0 or 1.
    for (const auto& req : s.Requests()) queries += req.target.rfind("/v4/query", 0) == 0;
    EXPECT_EQ(queries, 1);
}

// Only Exists turns the 612 answer into a plain false; Size, Delete and Rename hand the server's
// text on as their error.
TEST(KodoDriver, MissingObjects) {
    KodoStandIn s;
    auto disk = DiskFor(s);
    auto exists = disk.Exists("none");
    ASSERT_TRUE(exists.ok());
    EXPECT_FALSE(exists.value());
    EXPECT_EQ(disk.Size("none").error().what(), "no such file or directory");
    EXPECT_EQ(disk.Delete("none").error().what(), "no such file or directory");
    EXPECT_EQ(disk.Rename("none", "x").error().what(), "no such file or directory");
    // Get hands back the body whatever the status.
    auto got = disk.Get("none");
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(zvtest::Slurp(*got.value()), "{\"error\":\"Document not found\"}");
}

TEST(KodoDriver, WrongCredentialsAreRefused) {
    KodoStandIn s;
    auto disk = DiskFor(s, false, "wrong-secret");
    zv::io::StringReader r("x");
    auto put = disk.Put("k", r, 1);
    ASSERT_FALSE(put.ok());
    EXPECT_EQ(put.error().what(), "bad token");
    EXPECT_FALSE(s.objects.Get("k"));
    // A refusal must stay an error here: reporting false would make a rejected signature look like
    // a missing object.
    auto exists = disk.Exists("k");
    ASSERT_FALSE(exists.ok());
    EXPECT_EQ(exists.error().what(), "bad token");
}

TEST(KodoDriver, PutFileSendsTheLocalFile) {
    testing_support::TempCwd cwd;
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // PutFile opens it.
    std::ofstream("f.txt", std::ios::binary) << "file content";
    KodoStandIn s;
    auto disk = DiskFor(s);
    ASSERT_TRUE(disk.PutFile("up/f.txt", "f.txt").ok());
    EXPECT_EQ(s.objects.Get("up/f.txt"), "file content");
}

TEST(KodoDriver, PublicAndPrivateUrls) {
    KodoStandIn s;
    // The blank is dropped, the slashes stay, and the non-ASCII character is encoded as its three
    // UTF-8 bytes E5 9B BE. The fifth setting chooses https or http.
    EXPECT_EQ(
        storage::kodo::Driver({kAccess, kKodoBucket, "cdn.example.com", kKodoSecret, true, false})
            .Url("a/b c/图.png"),
        "https://cdn.example.com/a/bc/%E5%9B%BE.png");
    EXPECT_EQ(
        storage::kodo::Driver({kAccess, kKodoBucket, "cdn.example.com", kKodoSecret, false, false})
            .Url("x"),
        "http://cdn.example.com/x");

    s.privateBucket = true;
    s.objects.Put("p/图.png", "private bytes");
    auto disk = DiskFor(s, true);
    const int64_t before = std::time(nullptr);
    const std::string url = disk.Url("p/图.png");
    auto e = standin::QueryParam(url.substr(url.find('/', 8)), "e");
    ASSERT_TRUE(e);
    // A signed URL lives for 3600 seconds. The extra second allows for the clock ticking between
    // the two readings.
    EXPECT_GE(std::stoll(*e), before + 3600);
    EXPECT_LE(std::stoll(*e), before + 3601);
    auto got = disk.Get("p/图.png");  // Get goes through the signed URL
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(zvtest::Slurp(*got.value()), "private bytes");

    zv::net::HttpCall call;
    // This URL is signed correctly but expired 5 seconds ago, so it is the deadline check that
    // refuses it.
    call.url = disk.PrivateUrl("p/图.png", before - 5);
    EXPECT_EQ(zv::net::Perform(call).value().status, 401);
    // A driver set up as public adds no token, which the private bucket answers with 401.
    call.url = DiskFor(s, false).Url("p/图.png");
    EXPECT_EQ(zv::net::Perform(call).value().status, 401);
}

// Empty settings must not keep the driver from being registered; the registry and Instance both
// hand out the disk that Init returned.
TEST(KodoDriver, InitRegistersWhateverTheSettings) {
    auto init = storage::kodo::Init({"", "", "", "", false, false});
    ASSERT_TRUE(init.ok());
    EXPECT_EQ(storage::Disk("kodo").value(), init.value());
    EXPECT_EQ(storage::kodo::Instance(), init.value());
}

}  // namespace
