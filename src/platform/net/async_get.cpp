// The outgoing GET on Asio and Beast: one call is a small state bound to one event loop; its
// connection comes from that loop's pool of kept-alive connections to the origin or is made
// anew, and goes back to the pool when the answer was read whole and may be kept.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/fiber.hpp"
#include "platform/core/thread_name.hpp"
#include "platform/metrics/metrics.hpp"
#include "platform/net/answer_space.hpp"
#include "platform/net/gunzip.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/request_checks.hpp"
#include "platform/net/url.hpp"

namespace zv::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Kept-alive connections per origin and loop; beyond, a finished connection is closed.
constexpr size_t kMaxIdlePerOrigin = 32;
// An idle connection older than this is not reused (servers close theirs after a while).
constexpr auto kIdleLife = 30s;
// Resolved names are kept this long.
constexpr auto kResolvedLife = 60s;
// Reported both by a call that starts after the stop and by one the stop interrupts.
constexpr const char* kStopping = "canceled: the server is stopping";
constexpr auto kSpaceRetry = 5ms;  // how often a call waiting for room for its answer looks again

// Summed over the pools of all loops. Each loop changes it from its own thread, hence the atomic;
// nothing else is ordered by it, so relaxed access is enough.
std::atomic<size_t> idleCount{0};

// Built on first use and shared by all TLS connections. It checks the certificate chain against
// the system's default authorities; the host name is checked per connection, in Open.
ssl::context& TlsContext() {
    static ssl::context ctx = [] {
        ssl::context c(ssl::context::tls_client);
        c.set_default_verify_paths();
        c.set_verify_mode(ssl::verify_peer);
        return c;
    }();
    return ctx;
}

// Where a request goes.
struct Target {
    bool tls = false;
    std::string host;  // without brackets
    std::string port;
    std::string hostField;  // the Host header
    std::string path;       // the request target
    // The key of the idle pool. TargetOf always fills in the port, so an address without one and
    // the same address with ":80" share their plain connections, while http and https never mix.
    std::string Origin() const { return (tls ? "https://" : "http://") + host + ":" + port; }
};

Result<Target> TargetOf(const std::string& raw, bool redirect) {
    auto parsed = ParseUrl(raw);
    auto refuse = [&](std::string why) -> Result<Target> { return Error(std::move(why)); };
    if (!parsed) return refuse(parsed.error().what());
    const Url& u = parsed.value();
    if (u.scheme != "http" && u.scheme != "https") {
        return refuse("unsupported protocol scheme " + Quote(u.scheme));
    }
    if (u.host.empty()) return refuse("no host in request URL");
    Target t;
    t.tls = u.scheme == "https";
    t.hostField = u.host;
    std::string_view hp = u.host;
    // Brackets come first: an IPv6 address has colons of its own, and the search for the last
    // colon would cut it apart.
    if (!hp.empty() && hp.front() == '[') {
        size_t close = hp.find(']');
        if (close == std::string_view::npos) return refuse("invalid host " + Quote(u.host));
        t.host = std::string(hp.substr(1, close - 1));
        hp.remove_prefix(close + 1);
        if (!hp.empty() && hp.front() == ':') t.port = std::string(hp.substr(1));
    } else if (size_t colon = hp.rfind(':'); colon != std::string_view::npos) {
        t.host = std::string(hp.substr(0, colon));
        t.port = std::string(hp.substr(colon + 1));
    } else {
        t.host = std::string(hp);
    }
    if (t.port.empty()) t.port = t.tls ? "443" : "80";
    // With scheme, user info and host cleared, only the part that belongs in the request line is
    // left to render. A form that does not begin with a slash gets one, so "?q=1" would become
    // "/?q=1".
    Url forRequest = u;
    forRequest.scheme.clear();
    forRequest.hasAuthority = false;
    forRequest.hasUserinfo = false;
    forRequest.host.clear();
    t.path = forRequest.RequestForm();
    if (t.path.empty() || t.path.front() != '/') t.path = "/" + t.path;
    (void)redirect;
    return t;
}

// A Location against the address it answered: absolute, scheme-relative, path-absolute or
// relative to the current path's folder.
std::string ResolveLocation(const std::string& current, const std::string& location) {
    auto base = ParseUrl(current);
    if (!base) return location;
    const Url& b = base.value();
    // "://" may also stand inside the query of a relative location, so it counts as absolute only
    // if it parses with a scheme as well.
    if (location.find("://") != std::string::npos) {
        auto abs = ParseUrl(location);
        if (abs && !abs.value().scheme.empty()) return location;
    }
    if (location.starts_with("//")) return b.scheme + ":" + location;
    std::string origin = b.scheme + "://" + b.host;
    if (location.starts_with("/")) return origin + location;
    if (location.starts_with("?")) return origin + b.path + location;
    // If the path has no slash, rfind gives npos, and npos + 1 wraps to 0: the folder is empty and
    // becomes "/" below.
    std::string dir = b.path.substr(0, b.path.rfind('/') + 1);
    if (dir.empty()) dir = "/";
    return origin + dir + location;
}

// A connection, plain or TLS.
class Conn {
  public:
    virtual ~Conn() = default;
    using Done = std::function<void(beast::error_code)>;
    // Starts one operation and returns; done runs later with its outcome. The request, and
    // likewise the buffer and parser of the reads, are used by reference until then, so Call keeps
    // them as members and keeps itself alive through the handler.
    virtual void Write(bhttp::request<bhttp::empty_body>& req, Done done) = 0;
    virtual void ReadHeader(beast::flat_buffer& buf,
                            bhttp::response_parser<bhttp::string_body>& parser, Done done) = 0;
    virtual void Read(beast::flat_buffer& buf, bhttp::response_parser<bhttp::string_body>& parser,
                      Done done) = 0;
    virtual tcp::socket& Socket() = 0;
    // Errors are ignored, since the socket may never have connected or may be closed already.
    // Closing also makes a pending operation on the socket finish with an error, which is how
    // Call::Expire interrupts an exchange.
    void Close() {
        beast::error_code ec;
        Socket().shutdown(tcp::socket::shutdown_both, ec);
        Socket().close(ec);
    }
    beast::flat_buffer leftover;  // bytes read past an answer (a server that pipelines)
};

// One implementation for both kinds of stream; get_lowest_layer finds the TCP socket under the TLS
// layer, or the plain socket itself.
template <class Stream>
class StreamConn final : public Conn {
  public:
    template <class... A>
    explicit StreamConn(A&&... args) : stream_(std::forward<A>(args)...) {}
    void Write(bhttp::request<bhttp::empty_body>& req, Done done) override {
        bhttp::async_write(stream_, req,
                           [done = std::move(done)](beast::error_code ec, size_t) { done(ec); });
    }
    void ReadHeader(beast::flat_buffer& buf, bhttp::response_parser<bhttp::string_body>& parser,
                    Done done) override {
        bhttp::async_read_header(
            stream_, buf, parser,
            [done = std::move(done)](beast::error_code ec, size_t) { done(ec); });
    }
    void Read(beast::flat_buffer& buf, bhttp::response_parser<bhttp::string_body>& parser,
              Done done) override {
        bhttp::async_read(stream_, buf, parser,
                          [done = std::move(done)](beast::error_code ec, size_t) { done(ec); });
    }
    tcp::socket& Socket() override { return beast::get_lowest_layer(stream_); }
    Stream& stream() { return stream_; }

  private:
    Stream stream_;
};
using PlainConn = StreamConn<tcp::socket>;
using TlsConn = StreamConn<ssl::stream<tcp::socket>>;

// Something waiting on a loop that a stop ends at once; touched on that loop's thread only.
class Waiting {
  public:
    virtual void Cancel() = 0;

  protected:
    // Protected and not virtual: nobody can delete a call through this interface, as the set of
    // waiting calls owns nothing.
    ~Waiting() = default;
};

// What one loop keeps: idle connections by origin, resolved names, the calls and waits under way.
struct LoopState {
    // Has no lock: everything here is used on the loop's thread, or once the loop no longer runs.
    explicit LoopState(asio::io_context& io) : io(io) {}
    ~LoopState() { CloseIdle(); }
    LoopState(const LoopState&) = delete;
    LoopState& operator=(const LoopState&) = delete;
    asio::io_context& io;
    bool stopped = false;  // calls and waits that come later end at once
    // Plain pointers, so an entry has to leave before its object does; Call removes itself in Done
    // and again in its destructor.
    std::unordered_set<Waiting*> waiting;
    struct Idle {
        std::unique_ptr<Conn> conn;
        Clock::time_point since;
    };
    std::unordered_map<std::string, std::vector<Idle>> idle;
    struct Resolved {
        tcp::resolver::results_type endpoints;
        Clock::time_point at;
    };
    std::unordered_map<std::string, Resolved> names;

    // Hands out the newest connection. The list is ordered by age, so if the newest is too old the
    // others are too, and the loop closes them all. Null tells the caller to connect anew.
    std::unique_ptr<Conn> Take(const std::string& origin) {
        auto it = idle.find(origin);
        if (it == idle.end()) return nullptr;
        auto& list = it->second;
        while (!list.empty()) {
            Idle last = std::move(list.back());
            list.pop_back();
            idleCount.fetch_sub(1, std::memory_order_relaxed);
            if (Clock::now() - last.since < kIdleLife) return std::move(last.conn);
            last.conn->Close();
        }
        return nullptr;
    }
    // Appending keeps the list ordered from oldest to newest, which both Take and the eviction
    // below rely on. Giving a 33rd connection closes the first, and the list stays at 32.
    void Give(const std::string& origin, std::unique_ptr<Conn> conn) {
        auto& list = idle[origin];
        if (list.size() >= kMaxIdlePerOrigin) {
            // The oldest goes; the newest is the likeliest to be alive.
            list.front().conn->Close();
            list.erase(list.begin());
            idleCount.fetch_sub(1, std::memory_order_relaxed);
        }
        list.push_back({std::move(conn), Clock::now()});
        idleCount.fetch_add(1, std::memory_order_relaxed);
    }
    // Clearing the map makes a second call harmless to the count: Stop and then the destructor do
    // not subtract the same connections twice.
    void CloseIdle() {
        for (auto& [origin, list] : idle) {
            for (auto& kept : list) kept.conn->Close();
            idleCount.fetch_sub(list.size(), std::memory_order_relaxed);
        }
        idle.clear();
    }
    // The loop is about to end: every wait ends now (their handlers run as the loop winds
    // down), and so does any that comes later.
    void Stop() {
        // Set before the cancellations, so a call whose Start is still queued on this loop fails
        // at once when its turn comes.
        stopped = true;
        auto now = waiting;  // a cancellation may end a wait before the next is reached
        for (Waiting* w : now) w->Cancel();
        CloseIdle();
    }
};

// A loop of the client's own, for blocking calls and for calls made where no server lends its
// loops (start-up, tools). Its calls end, and its kept connections close, before its event loop
// goes.
class OwnLoop {
  public:
    // The work guard keeps run() from returning while no call is under way; without it the thread
    // would end before the first one.
    OwnLoop()
        : guard_(asio::make_work_guard(io_)), thread_([this] {
              zv::core::NameThisThread("zv-calls");
              io_.run();
          }) {}
    ~OwnLoop() {
        // Posted, not called, because the state belongs to the loop's thread. Dropping the guard
        // then lets run() return once the cancelled calls have finished, and the join waits for
        // that.
        asio::post(io_, [state = state_] { state->Stop(); });
        guard_.reset();
        thread_.join();
    }
    OwnLoop(const OwnLoop&) = delete;
    OwnLoop& operator=(const OwnLoop&) = delete;
    const std::shared_ptr<LoopState>& State() const { return state_; }

  private:
    // The order matters: the thread is declared last, so it starts when the other members exist,
    // and the state, which refers to io_, is released before io_ is destroyed.
    asio::io_context io_{1};
    std::shared_ptr<LoopState> state_ = std::make_shared<LoopState>(io_);
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread thread_;
};

// Where calls run: the loops a server lends while it serves. The lender owns their state; this
// only points at it for as long as the loan lasts.
class Loops {
  public:
    static Loops& Get() {
        static Loops loops;
        return loops;
    }
    void Lend(std::vector<std::shared_ptr<LoopState>> states) {
        std::lock_guard lk(mu_);
        lent_ = std::move(states);
    }
    void Return(const std::vector<std::shared_ptr<LoopState>>& states) {
        std::lock_guard lk(mu_);
        // Clears only the caller's own loan: if another server has lent its loops since, those
        // stay in use.
        if (lent_ == states) lent_.clear();
    }
    // Null when no server lends its loops.
    std::shared_ptr<LoopState> Pick(size_t hint) {
        std::lock_guard lk(mu_);
        if (lent_.empty()) return nullptr;
        // The modulo accepts any hint: with 3 loops, hint 4 picks loop 1.
        return lent_[hint % lent_.size()];
    }
    std::shared_ptr<LoopState> PickOrOwn(size_t hint) {
        if (auto lent = Pick(hint)) return lent;
        return Own();
    }
    std::shared_ptr<LoopState> Own() {
        // Started by the first call that needs it; call_once makes threads that arrive together
        // share one loop.
        std::call_once(ownStarted_, [this] { own_ = std::make_unique<OwnLoop>(); });
        return own_->State();
    }

  private:
    std::mutex mu_;
    std::vector<std::shared_ptr<LoopState>> lent_;
    std::once_flag ownStarted_;
    std::unique_ptr<OwnLoop> own_;
};

// The hint for Loops::Pick, set by SetThreadLoop. A thread that never set it uses 0, the first
// lent loop.
thread_local size_t threadLoop = 0;

// One GET with its redirects, on one loop.
class Call final : public Waiting, public std::enable_shared_from_this<Call> {
  public:
    // Nobody keeps the call but its own pending handlers, which capture shared_from_this; when the
    // last of them is gone, so is the call. Run posts Start to the loop, and everything after it
    // runs there too, so the members need no lock.
    Call(std::shared_ptr<LoopState> loop, std::string url, HttpGetOptions options,
         std::function<void(HttpResult)> done)
        : loop_(std::move(loop)),
          url_(std::move(url)),
          options_(std::move(options)),
          done_(std::move(done)),
          deadline_(loop_->io),
          resolver_(loop_->io) {}
    ~Call() { loop_->waiting.erase(this); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Everything that can be refused without a connection is checked first, and such a refusal
    // also arrives through done. Only then does the call join the waiting set and start its clock.
    void Start() {
        if (loop_->stopped) return Fail(HttpErrorKind::Send, kStopping);
        if (url_.empty()) return Fail(HttpErrorKind::BuildRequest, "empty URL");
        auto target = TargetOf(url_, false);
        if (!target) return Fail(HttpErrorKind::BuildRequest, target.error().what());
        for (const auto& [name, value] : options_.headers) {
            if (auto bad = CheckHeader(name, value)) return Fail(HttpErrorKind::Send, *bad);
        }
        loop_->waiting.insert(this);
        // One deadline for the whole call: redirects, retries and the wait for room do not restart
        // it. The handler gets an error when Done or Cancel cancels the timer, and then does
        // nothing.
        deadline_.expires_after(options_.timeout);
        deadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->Expire();
        });
        Begin(std::move(target).value());
    }

    void Cancel() override {
        // Set before Expire, so that TimedOut reports the stop and not a timeout.
        cancelled_ = true;
        deadline_.cancel();
        Expire();
    }

  private:
    // ---- one exchange: connection, request, answer ----

    void Begin(Target target) {
        // Runs once for the first address and once per redirect, building the request afresh for
        // the new target.
        target_ = std::move(target);
        request_ = {};
        request_.version(11);
        request_.method(bhttp::verb::get);
        request_.target(target_.path);
        request_.set(bhttp::field::host, target_.hostField);
        request_.set(bhttp::field::accept, "*/*");
        // The reason Answer has to unpack: Beast delivers the body as it was sent.
        request_.set(bhttp::field::accept_encoding, "gzip");
        for (const auto& [name, value] : options_.headers) request_.insert(name, value);
        conn_ = loop_->Take(target_.Origin());
        // Remembered because only a connection from the pool earns a second attempt in Retry.
        reused_ = conn_ != nullptr;
        if (reused_) return Send();
        Connect();
    }

    void Connect() {
        beast::error_code ec;
        // A literal address needs no lookup and goes straight to Open; anything else fails to
        // parse here and is resolved as a name.
        auto address = asio::ip::make_address(target_.host, ec);
        if (!ec) {
            auto port = static_cast<unsigned short>(std::stoul(target_.port));
            return Open(tcp::resolver::results_type::create(tcp::endpoint(address, port),
                                                            target_.host, target_.port));
        }
        // The port is part of the key because the cached endpoints already contain it.
        auto key = target_.host + ":" + target_.port;
        if (auto it = loop_->names.find(key);
            it != loop_->names.end() && Clock::now() - it->second.at < kResolvedLife) {
            return Open(it->second.endpoints);
        }
        resolver_.async_resolve(target_.host, target_.port,
                                [self = shared_from_this(), key](
                                    beast::error_code ec, tcp::resolver::results_type results) {
                                    if (ec) return self->Broken(ec, "lookup " + self->target_.host);
                                    self->loop_->names[key] = {results, Clock::now()};
                                    self->Open(results);
                                });
    }

    void Open(const tcp::resolver::results_type& endpoints) {
        // Cancelling the resolver cannot take back a result already queued, so the time may be up
        // when the lookup reports success.
        if (timedOut_) return TimedOut();
        std::unique_ptr<Conn> conn;
        if (target_.tls) {
            auto tls = std::make_unique<TlsConn>(loop_->io, TlsContext());
            // Both lines must precede the handshake: the first tells the server which certificate
            // to present, the second has that certificate checked against the host name.
            SSL_set_tlsext_host_name(tls->stream().native_handle(), target_.host.c_str());
            tls->stream().set_verify_callback(ssl::host_name_verification(target_.host));
            conn = std::move(tls);
        } else {
            conn = std::make_unique<PlainConn>(loop_->io);
        }
        // Stored before the connect begins, so Expire finds a socket to close during the connect
        // and the handshake.
        conn_ = std::move(conn);
        asio::async_connect(
            conn_->Socket(), endpoints,
            [self = shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                if (ec) return self->Broken(ec, "dial tcp");
                beast::error_code ignored;
                // Sends small writes at once instead of holding them back to be merged. It is only
                // a tuning, so a failure to set it does not end the call.
                self->conn_->Socket().set_option(tcp::no_delay(true), ignored);
                if (!self->target_.tls) return self->Send();
                // The cast holds because Open makes a TlsConn exactly when target_.tls is set.
                auto& tls = static_cast<TlsConn&>(*self->conn_);
                tls.stream().async_handshake(ssl::stream_base::client,
                                             [self](beast::error_code ec) {
                                                 if (ec) return self->Broken(ec, "tls handshake");
                                                 self->Send();
                                             });
            });
    }

    void Send() {
        conn_->Write(request_, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->Retry(ec, "write");
            self->Receive();
        });
    }

    void Receive() {
        // A Beast parser reads one message only, so each exchange gets a new one. The limits are
        // 65536 bytes for the header and the caller's maximum for the body; Received turns the
        // latter's error into its own message.
        parser_.emplace();
        parser_->header_limit(64 << 10);
        parser_->body_limit(static_cast<uint64_t>(options_.maxBodyBytes));
        // Bytes the previous answer's read took in beyond its end belong to this answer and must
        // be parsed first.
        buffer_ = std::move(conn_->leftover);
        conn_->ReadHeader(buffer_, *parser_, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->Received(ec);
            self->ReceiveBody();
        });
    }

    // The body is read once there is room for it among the answers held; meanwhile nothing more
    // is read from the socket. The wait counts in the call's time.
    void ReceiveBody() {
        const auto& head = parser_->get();
        const auto limit = static_cast<uint64_t>(options_.maxBodyBytes);
        const bool gzip = beast::iequals(head[bhttp::field::content_encoding], "gzip");
        // Reserves the most the body can occupy. With a limit of 8 MB, a plain answer declaring 20
        // KB takes 20 KB; one without a length takes 8 MB, and so does a gzip answer, whose length
        // says nothing of its unpacked size.
        const uint64_t bytes =
            gzip ? limit : std::min(limit, parser_->content_length().value_or(limit));
        space_ = TakeAnswerSpace(bytes);
        if (!space_) {
            // Expire can only cancel a wait that is already pending, so the flag is tested before
            // another one is started.
            if (timedOut_) return TimedOut();
            spaceWait_.expires_after(kSpaceRetry);
            spaceWait_.async_wait([self = shared_from_this()](beast::error_code ec) {
                if (ec || self->timedOut_) return self->TimedOut();
                self->ReceiveBody();
            });
            return;
        }
        conn_->Read(buffer_, *parser_,
                    [self = shared_from_this()](beast::error_code ec) { self->Received(ec); });
    }

    // A kept-alive connection the server closed meanwhile fails before any byte of an answer:
    // the call goes on over a new connection, once.
    void Retry(beast::error_code ec, std::string_view op) {
        const bool nothingRead = !parser_ || !parser_->got_some();
        // Clearing reused_ below is what limits this to one new attempt: a failure on the fresh
        // connection goes to Broken. Once any byte of the answer has come, the request is not
        // repeated.
        if (reused_ && nothingRead && !timedOut_) {
            conn_->Close();
            conn_.reset();
            reused_ = false;
            return Connect();
        }
        Broken(ec, std::string(op));
    }

    // Every read ends here, with or without an error: it sorts the failures, settles what becomes
    // of the connection, and then follows the redirect or delivers the answer.
    void Received(beast::error_code ec) {
        if (ec == bhttp::error::body_limit) {
            return Fail(HttpErrorKind::Send, "response body larger than " +
                                                 std::to_string(options_.maxBodyBytes) + " bytes");
        }
        if (ec) {
            if (!parser_->got_some()) return Retry(ec, "read");
            // Only a final answer's broken body is a read failure; anything before it is not.
            const bool finalHeaders = parser_->is_header_done() && !IsRedirect(parser_->get());
            if (timedOut_) return TimedOut();
            // A 200 whose body breaks off is a Read failure; a 302 that breaks off, or a header
            // cut short, goes to Broken and counts as Send.
            if (finalHeaders && parser_->get().result_int() >= 200) {
                return Fail(HttpErrorKind::Read, ReadReason(ec));
            }
            return Broken(ec, "read");
        }
        auto& res = parser_->get();
        // Reuse needs both: the server's consent, and an answer read to its end, or its remaining
        // bytes would be taken for the start of the next one.
        const bool keep = res.keep_alive() && parser_->is_done();
        if (keep) {
            // The surplus has to be stored before the connection is moved away. Giving it back
            // before the redirect is followed lets a hop to the same origin use it again at once.
            conn_->leftover = std::move(buffer_);
            loop_->Give(target_.Origin(), std::move(conn_));
        } else {
            conn_->Close();
            conn_.reset();
        }
        // A redirect status without a Location cannot be followed and is delivered as an ordinary
        // answer. res still points into parser_, which lives until the next Receive, so giving up
        // the connection does not affect it.
        if (IsRedirect(res) && res.count(bhttp::field::location) > 0) {
            return Redirect(std::string(res[bhttp::field::location]));
        }
        Answer(res);
    }

    static bool IsRedirect(const bhttp::response<bhttp::string_body>& res) {
        switch (res.result_int()) {
            case 301:
            case 302:
            case 303:
            case 307:
            case 308:
                return true;
            default:
                return false;
        }
    }

    void Redirect(const std::string& location) {
        // The redirect's body is not used, so its room is freed before the next hop asks for its
        // own.
        space_.reset();
        // With maxRedirects at 3, three are followed and the fourth fails.
        if (++redirects_ > options_.maxRedirects) {
            return Fail(HttpErrorKind::Send,
                        "stopped after " + std::to_string(options_.maxRedirects) + " redirects");
        }
        // Kept as the new base, so a relative Location in the next answer resolves against this
        // hop and not the first address.
        url_ = ResolveLocation(url_, location);
        auto target = TargetOf(url_, true);
        if (!target) return Fail(HttpErrorKind::Send, target.error().what());
        Begin(std::move(target).value());
    }

    void Answer(bhttp::response<bhttp::string_body>& res) {
        HttpResult result;
        result.response.status = res.result_int();
        std::string body = std::move(res.body());
        if (beast::iequals(res[bhttp::field::content_encoding], "gzip")) {
            // The parser's limit covered only the compressed bytes; the same maximum is applied
            // again to the unpacked ones, and exceeding it gives the same message as a plain body
            // would.
            auto plain = Gunzip(body, static_cast<size_t>(options_.maxBodyBytes));
            if (!plain) {
                const bool tooLarge = plain.error().what() == kGunzipTooLarge;
                return Fail(tooLarge ? HttpErrorKind::Send : HttpErrorKind::Read,
                            tooLarge ? "response body larger than " +
                                           std::to_string(options_.maxBodyBytes) + " bytes"
                                     : plain.error().what());
            }
            body = std::move(plain).value();
        }
        result.response.body = std::move(body);
        // The hold travels with the response, so the room stays taken until the receiver drops it.
        result.response.space = std::move(space_);
        Done(std::move(result));
    }

    static std::string ReadReason(beast::error_code ec) {
        // A connection closed early shows up as either of these two errors, and callers see one
        // text for both.
        if (ec == bhttp::error::partial_message || ec == asio::error::eof) return "unexpected EOF";
        return ec.message();
    }

    void Broken(beast::error_code ec, const std::string& op) {
        // After Expire, the interrupted operation may report any error, so the flag decides before
        // the error's own text is used.
        if (timedOut_ || ec == asio::error::operation_aborted) return TimedOut();
        std::string text = ec.message();
        if (ec.category() == asio::error::get_ssl_category() ||
            ec.category() == ssl::error::get_stream_category()) {
            text = "tls: " + text;
        }
        Fail(HttpErrorKind::Send, op + ": " + text);
    }

    // Whatever is under way ends with an error, which its handler turns into the failure.
    void Expire() {
        // Set first, since the handlers that the cancellations wake read it. Nothing is reported
        // from here; the woken handler does that.
        timedOut_ = true;
        resolver_.cancel();
        spaceWait_.cancel();
        if (conn_) conn_->Close();
    }

    void TimedOut() {
        // Tested first because Cancel goes through Expire and so sets timedOut_ as well.
        if (cancelled_) return Fail(HttpErrorKind::Send, kStopping);
        Fail(HttpErrorKind::Send,
             "timeout after " + std::to_string(options_.timeout.count()) + " ms");
    }

    void Fail(HttpErrorKind kind, std::string message) {
        // A connection whose exchange failed may be in the middle of a message, so it is closed
        // and never pooled.
        if (conn_) {
            conn_->Close();
            conn_.reset();
        }
        HttpResult result;
        result.error = HttpError{kind, std::move(message)};
        Done(std::move(result));
    }

    void Done(HttpResult result) {
        // The single way out, and it passes once: done_ is emptied before it is called, so a later
        // end finds nothing to do. Cancelling the deadline also lets go of the reference its
        // handler holds on the call.
        if (!done_) return;
        loop_->waiting.erase(this);
        deadline_.cancel();
        auto done = std::move(done_);
        done_ = nullptr;
        done(std::move(result));
    }

    std::shared_ptr<LoopState> loop_;
    std::string url_;
    HttpGetOptions options_;
    std::function<void(HttpResult)> done_;
    asio::steady_timer deadline_;
    tcp::resolver resolver_;
    asio::steady_timer spaceWait_{loop_->io};
    std::shared_ptr<const void> space_;  // the answer's room, once its head is read
    Target target_;
    bhttp::request<bhttp::empty_body> request_;
    // Optional so that emplace can replace it for each exchange.
    std::optional<bhttp::response_parser<bhttp::string_body>> parser_;
    beast::flat_buffer buffer_;
    std::unique_ptr<Conn> conn_;
    bool reused_ = false;
    bool timedOut_ = false;
    bool cancelled_ = false;
    long redirects_ = 0;
};

// The references stay valid because families and metrics are separate heap objects that the
// default registry never removes. With({}) creates the two unlabelled series at once, showing
// zero; a failure series appears with the first failure of its kind.
struct CallMetrics {
    metrics::Gauge& inFlight =
        metrics::Default()
            .Gauges("zv_outgoing_calls_in_flight", "Outgoing HTTP calls waiting on a remote.")
            .With({});
    metrics::Histogram& duration =
        metrics::Default()
            .Histograms("zv_outgoing_call_duration_seconds", "Outgoing HTTP calls, to the end.")
            .With({});
    metrics::CounterFamily& failures =
        metrics::Default().Counters("zv_outgoing_call_failures_total",
                                    "Outgoing HTTP calls that got no answer, by kind.", {"kind"});
};

std::string_view FailureKind(const HttpError& e) {
    // These texts are tested before the kind, since such failures carry Send and would otherwise
    // count as "connect". The prefixes must stay in step with the messages built in TimedOut,
    // Received, Answer and Redirect.
    if (e.message.starts_with("timeout after")) return "timeout";
    if (e.message.starts_with("response body larger")) return "too_large";
    if (e.message.starts_with("stopped after")) return "redirects";
    switch (e.kind) {
        case HttpErrorKind::BuildRequest:
            return "request";
        case HttpErrorKind::Send:
            return "connect";
        case HttpErrorKind::Read:
            return "read";
    }
    return "read";
}

CallMetrics callMetrics;  // registered at start, so they show before the first call

// The call counted in flight until it ends, then by duration and failure kind.
std::function<void(HttpResult)> Measured(std::function<void(HttpResult)> done) {
    // The clock starts here, before the call is posted, so time spent queued on a busy loop is
    // part of the duration. The figures are updated before done runs, so the receiver's own work
    // is not measured.
    CallMetrics& m = callMetrics;
    m.inFlight.Add(1);
    return [&m, done = std::move(done), start = std::chrono::steady_clock::now()](HttpResult r) {
        m.inFlight.Add(-1);
        m.duration.Observe(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (r.error) m.failures.With({std::string(FailureKind(*r.error))}).Add();
        done(std::move(r));
    };
}

void Run(const std::shared_ptr<LoopState>& loop, std::string url, HttpGetOptions options,
         std::function<void(HttpResult)> done) {
    auto call =
        std::make_shared<Call>(loop, std::move(url), std::move(options), Measured(std::move(done)));
    // Posting moves the work to the loop's thread, whichever thread asks, and means that done
    // never runs before Run has returned.
    asio::post(loop->io, [call] { call->Start(); });
}

}  // namespace

struct LentLoops::States {
    std::vector<std::shared_ptr<LoopState>> all;
};

LentLoops::LentLoops(const std::vector<asio::io_context*>& loops)
    : states_(std::make_unique<States>()) {
    // One state per loop in the order given, so the index passed to Stop is the position in this
    // list.
    for (auto* io : loops) states_->all.push_back(std::make_shared<LoopState>(*io));
    Loops::Get().Lend(states_->all);
}

LentLoops::~LentLoops() {
    // The loan ends first, so no new call picks these loops while their connections are closed.
    // The pools have no lock, so the loops must not be running by now.
    Loops::Get().Return(states_->all);
    for (auto& state : states_->all) state->CloseIdle();
}

void LentLoops::Stop(size_t index) {
    // Must run on the thread of that loop, whose state it changes without a lock. An index outside
    // the list throws std::out_of_range.
    states_->all.at(index)->Stop();
}

void SetThreadLoop(size_t index) {
    threadLoop = index;
}

void GetAsync(std::string url, HttpGetOptions options, std::function<void(HttpResult)> done) {
    // done runs on the chosen loop's thread, so work that blocks there holds up the other calls of
    // that loop.
    Run(Loops::Get().PickOrOwn(threadLoop), std::move(url), std::move(options), std::move(done));
}

HttpResult HttpGet(const std::string& url, const HttpGetOptions& options) {
    if (zv::core::InFiber()) {
        // The fiber's own loop makes the call; the fiber parks until it ends.
        zv::core::TrimStack();
        return zv::core::AwaitCallback<HttpResult>([&](std::function<void(HttpResult)> done) {
            // Run takes its own copies of url and options, so the call does not depend on the
            // caller's.
            Run(Loops::Get().PickOrOwn(threadLoop), url, options, std::move(done));
        });
    }
    // Captured by reference below, which holds because get() keeps this frame alive until the
    // value is set. For the same reason this path must not be taken on the client's own loop, as
    // from a GetAsync callback there: the thread would block the call it waits for.
    std::promise<HttpResult> answered;
    auto future = answered.get_future();
    // Never a lent loop: a caller on one would wait for itself.
    Run(Loops::Get().Own(), url, options,
        [&answered](HttpResult r) { answered.set_value(std::move(r)); });
    return future.get();
}

size_t IdleConnections() {
    // A momentary figure: the loops may change it while it is being read.
    return idleCount.load(std::memory_order_relaxed);
}

}  // namespace zv::net
