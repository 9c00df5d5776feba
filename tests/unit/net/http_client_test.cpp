/*
 * Sends GET requests, blocking through HttpGet and with a callback through GetAsync, to a local
 * server whose answers are chosen by Route. A result holds either a response or an error whose
 * kind tells the stage that failed. Kept-alive connections are shared between calls and outlast
 * them, so the loop test compares idle counts with one taken at its start. LentLoops lends a
 * test's own event loop to the calls, and the loop object has to outlive that loan.
 */
#include "platform/net/http_client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <future>
#include <thread>

#include "../support/local_http_server.hpp"

using namespace zv::net;
using zvtest::Answer;
using zvtest::LocalHttpServer;
using zvtest::Request;

namespace {

std::string Route(const Request& r, LocalHttpServer& server) {
    // The first request succeeds and the redirect leads to a scheme the client does not follow, so
    // the failure counts as Send and not as BuildRequest.
    if (r.target == "/to-ftp") {
        return Answer(302, "", "text/plain", "Location: ftp://127.0.0.1/x\r\n");
    }
    if (r.target == "/teapot") return Answer(418, "short and stout", "text/plain");
    // Promises 50 bytes, sends 3 and closes. The head is valid, so the error can only arise while
    // the body is read.
    if (r.target == "/short") {
        return "HTTP/1.1 200 OK\r\nContent-Length: 50\r\nConnection: close\r\n\r\nabc";
    }
    // Passes its extra headers explicitly as empty; the tests of connection reuse depend on this
    // route.
    if (r.target == "/keep") return Answer(200, "kept", "text/plain", "");
    if (r.target == "/hang") {
        // Far longer than the ten seconds Outcome waits, so a prompt result cannot be this answer.
        server.SleepFor(std::chrono::seconds(60));
        return Answer(200, "late", "text/plain");
    }
    if (r.target == "/garbage") return "not http at all\r\n\r\n";
    return Answer(200, "{}");
}

// Five seconds is less than Outcome's ten, so a stalled call reports its own timeout before the
// test gives up on it.
HttpGetOptions Quick() {
    HttpGetOptions o;
    o.timeout = std::chrono::milliseconds(5000);
    return o;
}

// One event loop on a thread of its own, lent to the calls for as long as it lives.
class LentLoop {
  public:
    // The work guard keeps run() from returning while the loop has nothing to do, which is its
    // state before the first call.
    LentLoop() : guard_(io_.get_executor()), thread_([this] { io_.run(); }) {}
    ~LentLoop() { End(); }
    // Dropping the guard lets run() return once the remaining work is done; nothing is cut short.
    // The joinable() check makes a second call harmless, as when the destructor follows an
    // explicit End().
    void End() {
        guard_.reset();
        if (thread_.joinable()) thread_.join();
    }
    boost::asio::io_context& io() { return io_; }

  private:
    // The order of the members matters: the guard and the thread both use io_, so it is built
    // first and destroyed last.
    boost::asio::io_context io_{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
    std::thread thread_;
};

// The callback shares ownership of the promise, which therefore lives until the answer arrives,
// even after this function has returned. A promise takes one value, so a second callback for the
// same call would throw.
std::future<HttpResult> Call(const std::string& url, HttpGetOptions options = Quick()) {
    auto answered = std::make_shared<std::promise<HttpResult>>();
    auto future = answered->get_future();
    GetAsync(url, std::move(options), [answered](HttpResult r) { answered->set_value(r); });
    return future;
}

// Folds body, error message and a hang into one string to compare. The wait is bounded, so a lost
// callback fails the test instead of blocking it. get() empties the future, so each future can be
// passed here once.
std::string Outcome(std::future<HttpResult>& f) {
    if (f.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return "still waiting";
    auto r = f.get();
    return r.ok() ? r.response.body : r.error->message;
}

}  // namespace

TEST(HttpGet, StatusAndBody) {
    LocalHttpServer server{Route};
    auto r = HttpGet(server.Url("/teapot"), Quick());
    // ok() means that an answer was read, whatever its status: 418 is no error here.
    ASSERT_TRUE(r.ok()) << r.error->message;
    EXPECT_EQ(r.response.status, 418);
    EXPECT_EQ(r.response.body, "short and stout");
}

TEST(HttpGet, ClassifiesFailures) {
    LocalHttpServer server{Route};
    struct Case {
        std::string url;
        HttpErrorKind kind;
    };
    // The kind follows the stage reached. A URL that cannot become a request fails before anything
    // is sent, a reply without a valid head fails as Send, and a body that breaks off fails as
    // Read.
    const Case cases[] = {
        {"", HttpErrorKind::BuildRequest},
        {"gopher://127.0.0.1/", HttpErrorKind::BuildRequest},
        {"http://[::1", HttpErrorKind::BuildRequest},
        {server.Url("/to-ftp"), HttpErrorKind::Send},
        {server.Url("/short"), HttpErrorKind::Read},
        {server.Url("/garbage"), HttpErrorKind::Send},
    };
    for (const auto& c : cases) {
        auto r = HttpGet(c.url, Quick());
        ASSERT_FALSE(r.ok()) << c.url;
        EXPECT_EQ(static_cast<int>(r.error->kind), static_cast<int>(c.kind))
            << c.url << ": " << r.error->message;
        EXPECT_FALSE(r.error->message.empty());
    }
}

TEST(HttpGet, RejectsHeadersThatWouldSplitTheRequest) {
    LocalHttpServer server{Route};
    // A line break inside a value would end that header and start another one. An empty name, or
    // one with a blank or a colon, does not form a valid header either.
    const std::pair<std::string, std::string> bad[] = {
        {"X-Evil", "a\r\nInjected: 1"}, {"bad name", "v"}, {"", "v"}, {"X:Y", "v"}};
    for (const auto& h : bad) {
        auto o = Quick();
        o.headers = {h};
        auto r = HttpGet(server.Url("/"), o);
        ASSERT_FALSE(r.ok()) << h.first;
        EXPECT_EQ(static_cast<int>(r.error->kind), static_cast<int>(HttpErrorKind::Send));
    }
    // The error kind alone does not show when the refusal came; an empty request list proves that
    // nothing reached the server.
    EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpGet, EmptyHeaderValueIsSentEmpty) {
    LocalHttpServer server{Route};
    auto o = Quick();
    o.headers = {{"X-Empty", ""}};
    ASSERT_TRUE(HttpGet(server.Url("/"), o).ok());
    // One empty string means the header arrived with no value. Had it been dropped, the list
    // itself would be empty.
    EXPECT_EQ(server.Requests().at(0).HeaderExact("X-Empty"), std::vector<std::string>{""});
}

TEST(HttpGet, CallsToOneOriginReuseAKeptAliveConnection) {
    LocalHttpServer server{Route};
    auto get = [&] {
        auto r = HttpGet(server.Url("/keep"), Quick());
        return r.ok() ? r.response.body : r.error->message;
    };
    EXPECT_EQ(get(), "kept");
    EXPECT_EQ(get(), "kept");
    // Calls from another thread must find the same idle connection, so the pool cannot be kept per
    // thread.
    std::thread other([&] { EXPECT_EQ(get(), "kept"); });
    other.join();
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(server.Requests().size(), 3u);
}

// A server that stops ends the calls on its loops at once, refuses later ones, and closes the
// kept-alive connections before its loops go: nothing of a loop outlives it.
TEST(LentLoops, AStopEndsCallsUnderWayAndTheLoanTakesItsConnectionsAlong) {
    LocalHttpServer server{Route};
    const std::string stopping = "canceled: the server is stopping";
    // Earlier tests may have left idle connections behind, so the checks below count from here and
    // not from zero.
    const size_t keptBefore = IdleConnections();
    {
        // Declared before the loan, so that the loan is destroyed first, while the io_context
        // still exists.
        LentLoop loop;
        LentLoops lent({&loop.io()});
        auto first = Call(server.Url("/keep"));
        EXPECT_EQ(Outcome(first), "kept");
        EXPECT_EQ(IdleConnections(), keptBefore + 1);

        HttpGetOptions patient;
        // Longer than Outcome waits, so the call cannot end by its own timeout and pass for a
        // stopped one.
        patient.timeout = std::chrono::seconds(60);
        auto hanging = Call(server.Url("/hang"), patient);
        // Waits up to 500 times 10 ms, five seconds, for the second request to arrive. A stop
        // before that would meet a call that had not yet reached the server.
        for (int i = 0; i < 500 && server.Requests().size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(server.Requests().size(), 2u);
        // Posted so that the stop runs on the loop's own thread, where the call under way is
        // handled.
        boost::asio::post(loop.io(), [&lent] { lent.Stop(0); });
        EXPECT_EQ(Outcome(hanging), stopping);
        EXPECT_EQ(IdleConnections(), keptBefore);

        auto later = Call(server.Url("/keep"));
        EXPECT_EQ(Outcome(later), stopping);
        // Still two requests: the later call was refused without being sent.
        EXPECT_EQ(server.Requests().size(), 2u);
        loop.End();  // the loan ends while no loop runs
    }
    {
        // Without a stop, the loan's end closes what it kept, once the loop has ended.
        LentLoop loop;
        // Held by pointer so that the loan can be ended at a chosen point, after the loop's thread
        // has finished but before the io_context is destroyed.
        auto lent = std::make_unique<LentLoops>(std::vector<boost::asio::io_context*>{&loop.io()});
        auto call = Call(server.Url("/keep"));
        EXPECT_EQ(Outcome(call), "kept");
        EXPECT_EQ(IdleConnections(), keptBefore + 1);
        loop.End();
        lent.reset();
        EXPECT_EQ(IdleConnections(), keptBefore);
    }
}

// The first letter and any letter after a hyphen become upper case, the rest lower case; an
// underscore starts no new word. A name with a character not allowed in header names, such as a
// blank or ü, comes back unchanged.
TEST(CanonicalHeaderKey, Forms) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"x-api-key", "X-Api-Key"},
        {"AUTHORIZATION", "Authorization"},
        {"-x--y-", "-X--Y-"},
        {"x_api-KEY", "X_api-Key"},
        {"bad name", "bad name"},
        {"ünï", "ünï"},
        {"", ""},
        {"1a-2b", "1a-2b"},
    };
    for (const auto& c : cases) EXPECT_EQ(CanonicalHeaderKey(c.in), c.out) << c.in;
}
