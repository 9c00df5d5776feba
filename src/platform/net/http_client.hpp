#pragma once
// Outgoing HTTP GET that holds no thread while it waits. A call runs on one event loop (the
// server's I/O loops, lent while it serves, or a loop of the client's own), as a small state and
// a socket; connections to one origin are kept alive in a bounded pool of that loop and reused,
// and names are resolved on the loop's one resolver (literal addresses need none).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace zv::net {

struct HttpGetOptions {
    std::vector<std::pair<std::string, std::string>> headers;  // sent as given
    std::chrono::milliseconds timeout{30000};                  // the whole call, redirects included
    int64_t maxBodyBytes = 8 << 20;                            // a larger answer fails the call
    long maxRedirects = 10;
};

enum class HttpErrorKind {
    BuildRequest,  // the address cannot be made into a request
    Send,          // connect, TLS, redirects, a bound hit, an invalid header
    Read,          // the final answer's body broke off
};

struct HttpError {
    HttpErrorKind kind;
    std::string message;  // the transport's reason; never holds the address
};

struct HttpResponse {
    long status = 0;
    std::string body;
    std::shared_ptr<const void> space;  // the body's room among the answers held (answer_space)
};

struct HttpResult {
    HttpResponse response;
    std::optional<HttpError> error;
    bool ok() const { return !error.has_value(); }
};

// "x-api-key" -> "X-Api-Key": upper case at the start and after each hyphen, lower case
// elsewhere; a name holding a byte outside the header token set is returned unchanged.
std::string CanonicalHeaderKey(const std::string& name);

// The server's I/O loops, lent to the calls while it serves. The calls, waits, kept-alive
// connections and cached names on them belong to the loan, which ends before the loops do.
// A thread tells which loop it serves or works for with SetThreadLoop, so a request's call runs
// where its answer is written.
class LentLoops {
  public:
    explicit LentLoops(const std::vector<boost::asio::io_context*>& loops);
    ~LentLoops();  // closes the kept connections; run it while no loop runs
    LentLoops(const LentLoops&) = delete;
    LentLoops& operator=(const LentLoops&) = delete;

    // On loop `index`'s thread, as it winds down: every call and wait there fails at once (their
    // handlers run on the loop), and so does every later one.
    void Stop(size_t index);

  private:
    struct States;
    std::unique_ptr<States> states_;
};
void SetThreadLoop(size_t index);

// GET url. Any status is a response; only transport failures are errors. done is called once,
// on the loop's thread.
void GetAsync(std::string url, HttpGetOptions options, std::function<void(HttpResult)> done);

// The same, waited for: on a fiber, the call runs on the fiber's loop and the fiber parks until
// it ends; elsewhere the thread blocks while the client's own loop makes it (never call it from
// a loop's thread outside a fiber).
HttpResult HttpGet(const std::string& url, const HttpGetOptions& options);

// Kept-alive connections to every origin, over all loops (for tests and metrics).
size_t IdleConnections();

}  // namespace zv::net
