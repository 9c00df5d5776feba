/*
 * Runs the blocking fetch against a local HTTP server and checks its result along with what it
 * prints and logs. Route picks the answer from the request target, so a test selects a server
 * behaviour by the path it fetches. The fixture gives each test a server and turns diagnostics
 * off; a test that inspects stdout first turns them on and then starts the capture. CapturedLog
 * replaces the logger for as long as it lives, so it has to exist before the call it observes.
 */
#include "utils/myRequest/my_request.hpp"

#include <gtest/gtest.h>

#include "../support/captured_stdout.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "../support/local_http_server.hpp"
#include "global/application.hpp"
#include "platform/log/diagnostics.hpp"
#include "platform/log/rotating_writer.hpp"

using myRequest::FetchLimits;
// The call as a caller that may block sees it.
zv::Result<std::string> Fetch(std::string url, std::string name, std::string token) {
    return myRequest::ZvGetJsonByte(url, name, token);
}
zv::Result<std::string> Fetch(std::string url, std::string name, std::string token,
                              myRequest::FetchLimits limits) {
    return myRequest::ZvGetJsonByte(url, name, token, limits);
}
using zvtest::Answer;
using zvtest::LocalHttpServer;
using zvtest::Request;

namespace {

const char* kUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Version/16.6 Mobile/15E148 Safari/604.1 Edg/120.0.0.0";
const char* kSendFailed = "请求远程链接失败，请尝试重新请求或联系管理员处理";
const char* kBuildFailed = "创建请求失败，请尝试重新请求或联系管理员处理";

// Five seconds and 1048576 bytes, wide enough that only tests passing their own limits run into a
// bound.
const FetchLimits kLimits{std::chrono::milliseconds(5000), 1 << 20};

// Routes of the stand-in remote service.
std::string Route(const Request& r, LocalHttpServer& s) {
    const std::string& t = r.target;
    if (t == "/json") return Answer(200, R"({"ok":true})");
    if (t == "/html500") return Answer(500, "<html><body>boom</body></html>", "text/html");
    if (t == "/notfound") return Answer(404, "{\"missing\":1}");
    // Each hop redirects to the next lower number, so /hop/10 takes ten redirects and an eleventh
    // request, for /hop/0, to arrive.
    if (t.starts_with("/hop/")) {
        int left = std::stoi(t.substr(5));
        if (left == 0) return Answer(200, R"({"arrived":true})");
        return Answer(302, "", "text/plain", "Location: /hop/" + std::to_string(left - 1) + "\r\n");
    }
    if (t == "/slow") {
        s.SleepFor(std::chrono::milliseconds(3000));
        return Answer(200, "{}");
    }
    if (t.starts_with("/big/")) return Answer(200, std::string(std::stoul(t.substr(5)), 'x'));
    if (t == "/chunked-big") {
        std::string out =
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        // Chunk sizes are hexadecimal: 400 means 1024 bytes, so 64 chunks carry 65536 bytes
        // without a declared length. The zero chunk added below ends the body.
        for (int i = 0; i < 64; ++i) out += "400\r\n" + std::string(1024, 'y') + "\r\n";
        return out + "0\r\n\r\n";
    }
    // Declares 100 bytes but carries only 11, so the connection ends in the middle of the body.
    if (t == "/short-body") {
        return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"partial\":";
    }
    return Answer(200, "{}");
}

// Swaps in a logger writing to a temporary file and gives back what was logged.
class CapturedLog {
  public:
    CapturedLog() {
        // The process id keeps test processes running side by side apart. Two objects alive in one
        // process would share the file, so create only one at a time.
        path_ = std::filesystem::temp_directory_path() /
                ("zv-my-request-" + std::to_string(::getpid()) + ".log");
        // A leftover file would add old entries to the ones the tests count.
        std::filesystem::remove(path_);
        auto writer = std::make_shared<zv::log::RotatingWriter>(
            zv::log::RotatingWriter::Options{path_.string()});
        myRequest::UseLog(std::make_shared<zv::log::Logger>(
            zv::log::Options{"test", "info", "json", false}, writer));
    }
    // The logger is taken out of use before its file is deleted, so later calls do not write to
    // it.
    ~CapturedLog() {
        myRequest::UseLog(nullptr);
        std::filesystem::remove(path_);
    }
    // Reads the file afresh on each call and expects one JSON document per line; a line that is
    // not JSON throws. If the file does not exist, the loop never runs and the list is empty.
    std::vector<nlohmann::json> Entries() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }

  private:
    std::filesystem::path path_;
};

// TearDown also runs when a failed ASSERT leaves the test body early, so diagnostics are on again
// for the next test in any case.
class ZvGetJsonByteTest : public ::testing::Test {
  protected:
    void SetUp() override { zv::log::SetDiagnostics(false); }
    void TearDown() override { zv::log::SetDiagnostics(true); }
    LocalHttpServer server{Route};
};

}  // namespace

// Header names are compared by exact spelling here, because HTTP itself ignores case: x-api-key
// has to arrive as X-Api-Key and not as it was passed in.
TEST_F(ZvGetJsonByteTest, SendsCanonicalAuthorizationHeaderAndUserAgent) {
    auto body = Fetch(server.Url("/json"), "x-api-key", "secret-1", kLimits);
    ASSERT_TRUE(body.ok()) << body.error().what();
    EXPECT_EQ(body.value(), R"({"ok":true})");
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].HeaderExact("X-Api-Key"), std::vector<std::string>{"secret-1"});
    EXPECT_TRUE(reqs[0].HeaderExact("x-api-key").empty());
    EXPECT_EQ(reqs[0].HeaderExact("User-Agent"), std::vector<std::string>{kUserAgent});
}

TEST_F(ZvGetJsonByteTest, AuthorizationHeaderOnlyWhenNameAndTokenAreBothSet) {
    struct Case {
        const char* name;
        const char* token;
        const char* sentAs;  // nullptr: no such header
    };
    // A letter is raised at the start and after a hyphen and lowered elsewhere. An underscore
    // starts no new word, so x_api-KEY becomes X_api-Key.
    const Case cases[] = {
        {"x-api-key", "", nullptr},
        {"", "tok", nullptr},
        {"authorization", "Bearer t", "Authorization"},
        {"AUTHORIZATION", "Bearer t", "Authorization"},
        {"x_api-KEY", "v", "X_api-Key"},
    };
    for (const auto& c : cases) {
        // A new server per row makes request 0 the one this row sent.
        LocalHttpServer s{Route};
        ASSERT_TRUE(Fetch(s.Url("/json"), c.name, c.token, kLimits).ok());
        auto req = s.Requests().at(0);
        // Counts what remains after the four headers the client may add by itself. This also
        // catches a header sent under an unexpected name, which a lookup by name would miss.
        size_t extra = req.headers.size();
        for (const auto& [k, v] : req.headers) {
            if (k == "Host" || k == "User-Agent" || k == "Accept" || k == "Accept-Encoding") {
                --extra;
            }
        }
        if (c.sentAs == nullptr) {
            EXPECT_EQ(extra, 0u) << c.name << "/" << c.token;
        } else {
            EXPECT_EQ(extra, 1u) << c.name;
            EXPECT_EQ(req.HeaderExact(c.sentAs), std::vector<std::string>{c.token}) << c.name;
        }
    }
}

// Checks only that both default bounds are positive and let a small answer through; their values
// are not pinned.
TEST_F(ZvGetJsonByteTest, DeploymentBoundsByDefault) {
    auto limits = myRequest::DefaultLimits();
    EXPECT_GT(limits.timeout.count(), 0);
    EXPECT_GT(limits.maxBytes, 0);
    auto body = Fetch(server.Url("/json"), "", "");
    ASSERT_TRUE(body.ok()) << body.error().what();
    EXPECT_EQ(body.value(), R"({"ok":true})");
}

// The status code is not part of the result, so a caller has to judge the body itself.
TEST_F(ZvGetJsonByteTest, ErrorStatusBodiesAreSuccess) {
    auto html = Fetch(server.Url("/html500"), "", "", kLimits);
    ASSERT_TRUE(html.ok());
    EXPECT_EQ(html.value(), "<html><body>boom</body></html>");
    auto missing = Fetch(server.Url("/notfound"), "", "", kLimits);
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing.value(), "{\"missing\":1}");
}

TEST_F(ZvGetJsonByteTest, FollowsTenRedirectsButNotEleven) {
    auto ten = Fetch(server.Url("/hop/10"), "", "", kLimits);
    ASSERT_TRUE(ten.ok()) << ten.error().what();
    EXPECT_EQ(ten.value(), R"({"arrived":true})");

    // Created after the successful fetch, so the single entry expected below can only come from
    // the eleventh redirect.
    CapturedLog log;
    std::string url = server.Url("/hop/11");
    auto eleven = Fetch(url, "", "", kLimits);
    ASSERT_FALSE(eleven.ok());
    EXPECT_EQ(eleven.error().what(), kSendFailed);
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["level"], "test.error");
    EXPECT_EQ(entries[0]["msg"], url + "请求失败:" + kSendFailed);
}

TEST_F(ZvGetJsonByteTest, TimeBoundFailsLikeASend) {
    auto start = std::chrono::steady_clock::now();
    auto r = Fetch(server.Url("/slow"), "", "", {std::chrono::milliseconds(300), 1 << 20});
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().what(), kSendFailed);
    // Lies between the 300 ms bound and the 3000 ms the route sleeps: waiting for the answer fails
    // the test, while a slow machine still has room.
    EXPECT_LT(took, std::chrono::milliseconds(2500));
}

// The bound is inclusive: with a limit of 1000, a body of 1000 bytes passes and one of 1001 fails.
TEST_F(ZvGetJsonByteTest, SizeBoundFailsLikeASend) {
    const FetchLimits small{std::chrono::milliseconds(5000), 1000};
    EXPECT_TRUE(Fetch(server.Url("/big/1000"), "", "", small).ok());
    auto declared = Fetch(server.Url("/big/1001"), "", "", small);
    ASSERT_FALSE(declared.ok());
    EXPECT_EQ(declared.error().what(), kSendFailed);
    // Without a declared length the body is cut off while it streams in.
    auto streamed = Fetch(server.Url("/chunked-big"), "", "", small);
    ASSERT_FALSE(streamed.ok());
    EXPECT_EQ(streamed.error().what(), kSendFailed);
}

// Once the headers have arrived, a failure is no longer a failed send. It has its own error text,
// is printed with its own prefix and leaves no log entry.
TEST_F(ZvGetJsonByteTest, BodyCutShortIsAReadFailure) {
    CapturedLog log;
    zv::log::SetDiagnostics(true);
    zvtest::CaptureStdout();
    auto r = Fetch(server.Url("/short-body"), "", "", kLimits);
    std::string out = zvtest::CapturedStdout();
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().what(), kSendFailed);
    EXPECT_FALSE(r.error().what().empty());
    EXPECT_EQ(out, "读取响应失败: " + r.error().what() + "\n");
    EXPECT_TRUE(log.Entries().empty());
}

// Covers an empty address, missing or foreign schemes, a bad escape in the host and an empty host.
// The same text has to appear in the error, the printed line and the log entry, where the address
// comes first.
TEST_F(ZvGetJsonByteTest, UnbuildableAddresses) {
    const char* urls[] = {
        "", "not a url", "ftp://127.0.0.1/x", "http://a%zz/", "http:///path", "127.0.0.1/json"};
    for (const char* url : urls) {
        // Made anew for each address; its destructor deletes the file, so every round starts with
        // no entries.
        CapturedLog log;
        zv::log::SetDiagnostics(true);
        zvtest::CaptureStdout();
        auto r = Fetch(url, "", "", kLimits);
        // The capture ends before the first ASSERT, so a failing check cannot leave stdout
        // redirected.
        std::string out = zvtest::CapturedStdout();
        ASSERT_FALSE(r.ok()) << url;
        EXPECT_EQ(r.error().what(), kBuildFailed) << url;
        EXPECT_EQ(out, std::string("创建请求失败: ") + kBuildFailed + "\n");
        auto entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]["msg"], std::string(url) + "创建请求失败:" + kBuildFailed);
    }
}

TEST_F(ZvGetJsonByteTest, RefusedConnectionPrintsTransportErrorWithoutToken) {
    std::string url;
    {
        // The server ends with this block and only its address is kept, so nothing should be
        // listening there when the fetch runs.
        LocalHttpServer gone{Route};
        url = gone.Url("/json");
    }
    zv::log::SetDiagnostics(true);
    zvtest::CaptureStdout();
    auto r = Fetch(url, "X-Key", "very-secret-token", kLimits);
    std::string out = zvtest::CapturedStdout();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().what(), kSendFailed);
    EXPECT_TRUE(out.starts_with("请求失败: Get \"" + url + "\": ")) << out;
    EXPECT_EQ(out.find("very-secret-token"), std::string::npos);
}

// Non-ASCII characters are sent as the percent-encoded bytes of their UTF-8 form, E7 9C 8B for the
// one used here. The blank in the query becomes %20 rather than a plus, and the separators stay as
// they are.
TEST_F(ZvGetJsonByteTest, NonAsciiPathAndQueryAreSentEncoded) {
    auto r = Fetch(server.Url("/p看?q=看 看&a=1"), "", "", kLimits);
    ASSERT_TRUE(r.ok()) << r.error().what();
    EXPECT_EQ(server.Requests().at(0).target, "/p%E7%9C%8B?q=%E7%9C%8B%20%E7%9C%8B&a=1");
}

// Six threads with ten calls each make 60. Only a complete body counts, so an answer mixed up
// between callers would lower the sum as a failed call does.
TEST_F(ZvGetJsonByteTest, ConcurrentCallers) {
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                auto r = Fetch(server.Url("/json"), "x-a", "b", kLimits);
                if (r.ok() && r.value() == R"({"ok":true})") ++ok;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(ok.load(), 60);
}
