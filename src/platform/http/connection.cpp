// One client connection: reads requests with Beast's parser, runs each handler on a fiber of its
// loop (or inline), writes the answers, and keeps every phase under a deadline that the loop's
// sweep enforces.
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "platform/core/cpu_pool.hpp"
#include "platform/core/fiber.hpp"
#include "platform/core/request_deadline.hpp"
#include "platform/http/file_access.hpp"
#include "platform/http/request_id.hpp"
#include "platform/http/request_rules.hpp"
#include "platform/http/response_head.hpp"
#include "platform/http/server_core.hpp"
#include "platform/http/temporary_file.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/ip_address.hpp"

namespace zv::http::detail {
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

using namespace std::chrono_literals;

// The most that one disk read takes, and so the size of the chunk buffer a connection holds while
// it sends a file.
constexpr size_t kFileChunkBytes = 256 << 10;
// Used twice: as the size of a socket read during a body, and as the room the read buffer has
// beyond the header limit.
constexpr size_t kBodyReadBytes = 64 << 10;
constexpr size_t kKeptBufferBytes = 16 << 10;  // larger read buffers are released between requests
// After an error answer the client's remaining bytes are read and dropped for a while, so that
// it reads the answer instead of a reset.
constexpr auto kLingerTotal = 30s;
// The longest silence accepted while lingering; each read renews it, but never past kLingerTotal.
constexpr auto kLingerPause = 5s;
constexpr std::string_view kRetryAfterSeconds = "1";

// write may take only part of the bytes, so the loop goes on from where it stopped. An interrupted
// call is repeated, and a result of 0 counts as failure, since retrying it could loop forever.
bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// A request body kept in memory or, when the route streams it to disk, written into a file.
struct RequestBody {
    // fd selects the destination: while it is -1 the body collects in text, otherwise every byte
    // goes to the descriptor. The descriptor is borrowed; the connection's TemporaryFile provides
    // it.
    struct value_type {
        std::string text;
        int fd = -1;
    };

    class reader {
      public:
        template <bool isRequest, class Fields>
        reader(bhttp::header<isRequest, Fields>&, value_type& v) : v_(v) {}

        // The length was checked against the route's limit before the body was read.
        void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
            // Reserving once avoids regrowing the string as pieces arrive. A chunked body has no
            // length and grows as it comes.
            if (v_.fd < 0 && length) v_.text.reserve(static_cast<size_t>(*length));
            ec = {};
        }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
            size_t n = 0;
            for (auto b : beast::buffers_range_ref(buffers)) {
                const char* p = static_cast<const char*>(b.data());
                if (v_.fd < 0) {
                    v_.text.append(p, b.size());
                } else if (!WriteAll(v_.fd, p, b.size())) {
                    // Fail() looks for exactly this code to answer 500, as a failed disk write is
                    // the server's trouble and not a malformed request.
                    ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
                    return n;
                }
                n += b.size();
            }
            ec = {};
            return n;
        }

        void finish(beast::error_code& ec) { ec = {}; }

      private:
        value_type& v_;
    };
};

// Gives an empty string when the peer has already gone or its address has no canonical form, so
// callers must accept an empty remote_.
std::string RemoteAddress(const tcp::socket& socket) {
    beast::error_code ec;
    auto ep = socket.remote_endpoint(ec);
    if (ec) return {};
    return zv::net::CanonicalAddress(ep.address().to_string()).value_or(std::string());
}

}  // namespace

// The phases form a cycle: Idle, Header, Body when there is one, Handling, Writing, then Idle
// again, or Lingering and Closed. Nothing owns a connection but the callbacks under way: each
// holds shared_from_this(), while the loop's list holds weak pointers. Once no operation is
// pending and no handler holds it, the object is destroyed. Members have no lock, so work on other
// threads must post to loop_.io before touching them.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(Core& core, Loop& loop, tcp::socket socket)
        : core_(core),
          loop_(loop),
          socket_(std::move(socket)),
          buffer_(core.options.maxHeaderBytes + kBodyReadBytes) {}
    ~Connection() { core_.open.fetch_sub(1, std::memory_order_relaxed); }

    void Start() {
        // shared_from_this() and weak_from_this() work only once a shared_ptr owns the object,
        // which is why this is not done in the constructor.
        loop_.connections.push_back(weak_from_this());
        remote_ = RemoteAddress(socket_);
        NewRequest();
        // The first request is due within the header deadline of the connection's opening.
        deadline_ = Clock::now() + core_.options.headerTimeout;
        Read();
    }

    void Tick(Clock::time_point now) {
        // Phases without a deadline hold time_point::max() and leave here.
        if (now < deadline_) return;
        switch (phase_) {
            case Phase::Header:
            case Phase::Body: {
                beast::error_code ec;
                // The cancelled read completes with operation_aborted, which OnRead ignores. If it
                // had already completed, its callback finds the phase changed to Writing and drops
                // the bytes.
                socket_.cancel(ec);
                return Refuse(408, "408 Request Timeout", true);
            }
            case Phase::Idle:
            case Phase::Writing:
            case Phase::Lingering:
                // No 408 here: an idle client has asked nothing, and in the other two phases an
                // answer is already partly or wholly sent.
                return Close();
            case Phase::Handling:  // bounded by the handler's own time limits
            case Phase::Closed:
                return;
        }
    }

    // The client past trusted proxies; the peer when none are set or the peer is not one.
    std::string ClientOf(const Headers& headers) const {
        const auto& trusted = core_.options.trustedProxies;
        if (!trusted || trusted->Empty()) return remote_;
        // The header may come several times; all values are gathered in the order they arrived,
        // and names are compared without regard to case.
        std::vector<std::string_view> forwarded;
        for (const auto& [name, value] : headers.All()) {
            if (beast::iequals(name, "X-Forwarded-For")) forwarded.push_back(value);
        }
        return zv::net::ClientAddress(remote_, forwarded, *trusted);
    }

    // A trusted proxy's plain ID is kept, so one request is one ID from the proxy to the log.
    std::string RequestIdFor(const Headers& headers) const {
        const auto& trusted = core_.options.trustedProxies;
        std::string_view given = headers.Get("X-Request-Id");
        // The direct peer is tested, not the forwarded client, since the peer is the one that set
        // the header. Without a list of proxies, a new ID is made for every request.
        if (trusted && trusted->Contains(remote_) && PlainRequestId(given))
            return std::string(given);
        return NewRequestId();
    }

    // The server is winding down: whatever the connection is doing ends now.
    void Abandon() { Close(); }

    // A drain closes connections between requests; the others close after their answer.
    // Bytes already waiting are a request on its way: it is read and answered first.
    void CloseIfIdle() {
        beast::error_code ec;
        // All three tests are needed: bytes may sit in buffer_ or still in the kernel, and the
        // phase turns to Header only when OnRead runs.
        if (phase_ == Phase::Idle && buffer_.size() == 0 && socket_.available(ec) == 0) Close();
    }

  private:
    enum class Phase { Idle, Header, Body, Handling, Writing, Lingering, Closed };

    // ---- reading a request ----

    void NewRequest() {
        phase_ = Phase::Idle;
        // A Beast parser serves one message, so each request gets a fresh one. Bytes already in
        // buffer_ are kept, because they may be the start of the next request.
        parser_.emplace();
        parser_->header_limit(core_.options.maxHeaderBytes);
        parser_->body_limit(boost::none);  // the route's limit is set once its header is read
        headerDone_ = false;
        isHead_ = false;
    }

    void Read() {
        // buffer_.prepare throws when asked for more than the buffer's maximum, so the wish is cut
        // to the room left. With no room left the parser cannot get further: a header still
        // unfinished gives 431, anything after it 400.
        size_t room = buffer_.max_size() - buffer_.size();
        size_t want = phase_ == Phase::Body
                          ? kBodyReadBytes
                          : std::clamp<size_t>(buffer_.capacity() - buffer_.size(), 512, 65536);
        want = std::min(want, room);
        if (want == 0) return Refuse(headerDone_ ? 400 : 431, Text(headerDone_ ? 400 : 431), true);
        socket_.async_read_some(
            buffer_.prepare(want),
            [self = shared_from_this()](beast::error_code ec, size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(beast::error_code ec, size_t n) {
        if (ec == asio::error::operation_aborted) return;
        // A completion can arrive after the sweep has refused or closed the connection. Going on
        // would feed a parser whose request is already answered.
        if (phase_ != Phase::Idle && phase_ != Phase::Header && phase_ != Phase::Body) return;
        if (ec) return Close();  // the client went away, possibly mid-request
        buffer_.commit(n);
        auto now = Clock::now();
        // The first byte of a request ends the idle time and starts the header deadline. Later
        // header bytes do not renew it, so a slow header cannot be stretched by sending it piece
        // by piece.
        if (phase_ == Phase::Idle) {
            phase_ = Phase::Header;
            deadline_ = now + core_.options.headerTimeout;
        } else if (phase_ == Phase::Body) {
            Progress(now, n);
        }
        Parse();
    }

    void Parse() {
        for (;;) {
            // Tested before the empty-buffer check, because a message without a body is complete
            // once its header is, with nothing left to read.
            if (headerDone_ && parser_->is_done()) return OnRequest();
            if (buffer_.size() == 0) break;
            beast::error_code ec;
            size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            // More bytes are wanted, which is normal. For a chunked body the unread rest is
            // checked first, so a malformed one is refused now and not waited on.
            if (ec == bhttp::error::need_more) {
                if (headerDone_ && parser_->chunked() && ChunkedTailMalformed(Pending()))
                    return Refuse(400, Text(400), true);
                break;
            }
            if (ec) return Fail(ec);
            // The parser stops after the header, which gives OnHeader the chance to set the limit
            // and the destination before any body byte is parsed. On false, OnHeader has already
            // started a write or closed, so nothing here may touch the parser or start a read.
            if (!headerDone_ && parser_->is_header_done()) {
                headerDone_ = true;
                if (!OnHeader()) return;
                continue;
            }
            // Without progress and without an error, another turn would repeat the same call
            // forever; more input is needed.
            if (used == 0) break;
        }
        Read();
    }

    std::string_view Pending() const {
        auto data = buffer_.data();
        return {static_cast<const char*>(data.data()), data.size()};
    }

    // Checks the message rules, routes the request and sets up its body. False when the
    // connection went another way (a refusal, or an interim 100 Continue being written).
    bool OnHeader() {
        auto now = Clock::now();
        auto& msg = parser_->get();
        std::vector<std::string_view> transferEncodings, hosts;
        for (const auto& field : msg) {
            if (field.name() == bhttp::field::transfer_encoding) {
                transferEncodings.push_back(field.value());
            } else if (field.name() == bhttp::field::host) {
                hosts.push_back(field.value());
            }
        }
        // These checks come before routing, so a message whose framing or host is in doubt never
        // reaches a handler or a route's beforeBody.
        if (int status = TransferEncodingStatus(transferEncodings)) {
            Refuse(status, Text(status), true);
            return false;
        }
        auto target = ParseRequestTarget(msg.target());
        if (!HostFieldsAcceptable(hosts, msg.version() >= 11) || !target) {
            Refuse(400, Text(400), true);
            return false;
        }

        Request req;
        req.method = std::string(msg.method_string());
        req.target = std::move(target->originForm);
        // Only the part before "?" is decoded: "/a%20b?x=1%202" gives the path "/a b" and the raw
        // query "x=1%202". Splitting first keeps an encoded "%3F" inside the path.
        auto q = req.target.find('?');
        if (!PercentDecode(std::string_view(req.target).substr(0, q), req.path, false)) {
            Refuse(400, Text(400), true);
            return false;
        }
        if (q != std::string::npos) req.rawQuery = req.target.substr(q + 1);
        // Beast packs the version as 11 for HTTP/1.1, which splits into 1 and 1.
        req.versionMajor = static_cast<int>(msg.version() / 10);
        req.versionMinor = static_cast<int>(msg.version() % 10);
        for (const auto& field : msg) {
            // An absolute-form target names the host; a Host field beside it is ignored.
            std::string_view value = field.value();
            if (!target->authority.empty() && field.name() == bhttp::field::host)
                value = target->authority;
            req.headers.Add(std::string(field.name_string()), std::string(value));
        }
        req.peerAddress = remote_;
        // The headers must be filled by now, as both calls read them from the request being built.
        req.remoteAddress = ClientOf(req.headers);
        if (core_.options.requestIds) req.id = RequestIdFor(req.headers);
        requestId_ = req.id;
        keepAlive_ = msg.keep_alive();
        isHead_ = req.method == "HEAD";

        ctx_ = std::make_shared<Context>(std::move(req));
        resolved_ = core_.router->Resolve(*ctx_);
        // This refers into resolved_, so route must not be read after resolved_ is cleared, which
        // Refuse also does.
        const RouteOptions& route = resolved_.options;
        // The route's own limit comes first; otherwise the server's upload limit applies to bodies
        // kept in a file and its general limit to the rest.
        uint64_t limit = route.maxBodyBytes > 0 ? route.maxBodyBytes
                         : route.bodyToFile     ? core_.options.maxUploadBytes
                                                : core_.options.maxBodyBytes;
        auto length = parser_->content_length();
        // A declared length is refused before anything is read or reserved. A chunked body
        // declares none, so the parser's limit set below catches it while it arrives.
        if (length && *length > limit) {
            Refuse(413, Text(413), true);
            return false;
        }
        parser_->body_limit(limit);
        const bool hasBody = parser_->chunked() || length.value_or(0) > 0;
        if (hasBody && route.beforeBody) {
            // Refused on its head alone: not one byte of the body is read or stored.
            if (auto refusal = route.beforeBody(ctx_->Req())) {
                ctx_.reset();
                resolved_ = {};
                response_ = std::move(*refusal);
                // The body stays unread on the socket, so the bytes that follow cannot be taken
                // for a new request; the connection must end after this answer.
                keepAlive_ = false;
                lingerAfter_ = true;
                StartWrite();
                return false;
            }
        }
        // Space is claimed before the file is created, and both stay with the connection until the
        // answer starts. On refusal nothing needs undoing here, since Refuse releases them.
        if (route.bodyToFile && hasBody) {
            // A body of unknown length is counted at its limit.
            space_.emplace(core_.bodySpace, length.value_or(limit));
            if (!space_->Held()) {
                core_.refusals->bodySpace.fetch_add(1, std::memory_order_relaxed);
                Refuse(503, Text(503), true);
                return false;
            }
            tempFile_ = TemporaryFile::Create(core_.options.temporaryDir);
            if (!tempFile_) {
                Refuse(500, Text(500), true);
                return false;
            }
            // From here on the body reader writes to the file. This must be set before the first
            // body byte is parsed, or that byte would land in memory.
            msg.body().fd = tempFile_->fd();
            ctx_->MutableReq().bodyFile = tempFile_->path();
        }
        if (parser_->is_done()) return true;

        phase_ = Phase::Body;
        StartPace(now, core_.options.bodyTimeout);
        // The interim answer is sent only while no body byte has arrived, as a client that already
        // sends is not waiting for it. Parsing resumes from the write's callback, so false is
        // returned to stop the caller's loop.
        if (buffer_.size() == 0 && beast::iequals(msg[bhttp::field::expect], "100-continue")) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                              [self = shared_from_this()](beast::error_code ec, size_t) {
                                  if (self->phase_ != Phase::Body) return;
                                  if (ec) return self->Close();
                                  self->Parse();
                              });
            return false;
        }
        return true;
    }

    void OnRequest() {
        auto& body = parser_->get().body();
        // The text must be moved out before parser_.reset(), because the parser owns the message.
        // A body in a file is reached through bodyFile, and body stays empty.
        if (body.fd < 0) ctx_->MutableReq().body = std::move(body.text);
        parser_.reset();
        phase_ = Phase::Handling;
        // The sweep leaves a running handler alone; StartWrite sets the next deadline.
        deadline_ = Clock::time_point::max();
        Dispatch();
    }

    void Dispatch() {
        // A copy, because resolved_ is moved into the closure below while these options are still
        // needed.
        const RouteOptions route = resolved_.options;
        const size_t loop = loop_.index;
        ctx_->SetLoop(loop);
        auto run = [ctx = ctx_, resolved = std::move(resolved_), loop]() {
            // Calls the handler makes go out on this connection's loop.
            zv::net::SetThreadLoop(loop);
            try {
                ctx->Run(resolved.chain);
            } catch (const zv::core::CpuPoolFull&) {
                // As for too many requests at once: a moment later there is room again.
                ctx->Res() = {};
                ctx->Header("Retry-After", "1");
                ctx->String(503, "503 Service Unavailable");
            } catch (const std::exception&) {
                ctx->Res() = {};
                ctx->String(500, "500 Internal Server Error");
            }
            return !ctx->Suspended();
        };
        resolved_ = {};
        // Such a handler runs right here on the loop, without a fiber or a slot, so any wait in it
        // would hold up the loop's other connections.
        if (route.nonBlocking) {
            run();
            return Respond();
        }
        if (route.callsOut && !core_.outgoing.TryTake()) {
            core_.refusals->outgoingCap.fetch_add(1, std::memory_order_relaxed);
            return Overloaded();
        }
        // Routes that call out and all others draw on separate limits, so slow remote services
        // cannot use up the slots of ordinary handlers. The slot is taken before the fiber starts
        // and given back in respond, on whichever thread that runs.
        Slots* slot = route.callsOut ? &core_.outgoing : &core_.handlers;
        if (!route.callsOut && !slot->TryTake()) {
            core_.refusals->queueFull.fetch_add(1, std::memory_order_relaxed);
            return Overloaded();
        }
        auto respond = [self = shared_from_this(), slot] {
            // The slot is free as soon as the handler has answered, not when a slow client has
            // read the answer. Respond is posted because it changes connection state, which
            // belongs to the loop.
            slot->Give();
            asio::post(self->loop_.io, [self] { self->Respond(); });
        };
        // A handler that waits on a remote service with a callback answers later, from the
        // thread that ends the wait.
        ctx_->OnAnswered(respond);
        // A budget of zero or less means no limit. The time counts from here, so waiting for the
        // fiber to start is part of it.
        const auto budget = core_.options.backendDeadline;
        const auto until = budget.count() > 0 ? zv::core::RequestDeadline::Clock::now() + budget
                                              : zv::core::RequestDeadline::Clock::time_point::max();
        // The handler runs on a fiber of this loop: where it waits on a backend, the loop
        // serves other connections meanwhile.
        zv::core::StartFiber(loop_.io, [run = std::move(run), respond, until]() {
            zv::core::RequestDeadline deadline(until);
            // A suspended handler returns false here; its answer comes through OnAnswered, which
            // was therefore registered before the handler could start.
            if (run()) respond();
        });
    }

    void Overloaded() {
        // The request has been read to its end, so the connection is still in step and can stay
        // open: Refuse gets false for close.
        ctx_.reset();
        tempFile_.reset();
        space_.reset();
        Refuse(503, Text(503), false);
    }

    // The handler is done: on the loop again.
    void Respond() {
        auto ctx = std::move(ctx_);
        // Must come before ctx is used: Close() has reset ctx_ if the connection ended during
        // handling, so the pointer may be null here. A streamed body's file then goes when the
        // connection is destroyed.
        if (phase_ == Phase::Closed) return;
        response_ = std::move(ctx->Res());
        tempFile_.reset();
        space_.reset();
        StartWrite();
    }

    // ---- answers ----

    static std::string_view Text(int status) {
        switch (status) {
            case 400:
                return "400 Bad Request";
            case 408:
                return "408 Request Timeout";
            case 413:
                return "413 Request Entity Too Large";
            case 431:
                return "431 Request Header Fields Too Large";
            case 501:
                return "501 Not Implemented";
            case 503:
                return "503 Service Unavailable";
            default:
                return "500 Internal Server Error";
        }
    }

    // An answer of the server's own. With close, the connection ends after it (lingering).
    void Refuse(int status, std::string_view text, bool close) {
        auto& refusals = *core_.refusals;
        if (status == 408) refusals.timeout408.fetch_add(1, std::memory_order_relaxed);
        if (status == 413) refusals.tooLarge413.fetch_add(1, std::memory_order_relaxed);
        if (status == 431) refusals.headersTooLarge431.fetch_add(1, std::memory_order_relaxed);
        // Starts from an empty response, so no header or file of an earlier attempt slips into
        // this one. Callers must do nothing more with the request afterwards, since its context,
        // route, file and disk share are released below.
        response_ = {};
        response_.status = status;
        response_.headers.Set("Content-Type", "text/plain; charset=utf-8");
        if (status == 503) response_.headers.Set("Retry-After", std::string(kRetryAfterSeconds));
        response_.body = std::string(text);
        ctx_.reset();
        resolved_ = {};
        tempFile_.reset();
        space_.reset();
        if (close) {
            // lingerAfter_ is never set back, as the connection takes no further request.
            keepAlive_ = false;
            lingerAfter_ = true;
        }
        StartWrite();
    }

    void Fail(beast::error_code ec) {
        if (ec == bhttp::error::header_limit) return Refuse(431, Text(431), true);
        if (ec == bhttp::error::body_limit) return Refuse(413, Text(413), true);
        if (ec == boost::system::errc::io_error) return Refuse(500, Text(500), true);
        Refuse(400, Text(400), true);
    }

    void StartWrite() {
        if (response_.closeWithoutAnswer) return Close();
        // Decided before the head is built, because the head has to tell the client whether the
        // connection stays open.
        if (core_.draining.load(std::memory_order_relaxed)) keepAlive_ = false;
        if (!requestId_.empty()) response_.headers.Set("X-Request-Id", requestId_);
        const bool sendBody = !isHead_ && StatusHasBody(response_.status);
        const FileBody* file = response_.fileBody.get();
        // Worked out even when no body is sent, so the head for a HEAD request carries the length
        // that a GET would have.
        uint64_t length = file ? file->Size() : response_.Body().size();
        headText_.clear();
        AppendResponseHead(headText_, response_, keepAlive_, length, CurrentHttpDate());
        phase_ = Phase::Writing;
        StartPace(Clock::now(), core_.options.writeTimeout);
        if (sendBody && file && !file->parts.empty()) {
            part_ = 0;
            headText_ += file->parts[0].text;
            fileOffset_ = file->parts[0].offset;
            fileLeft_ = file->parts[0].length;
            // out_ is a view, so it is taken only after the first part's text was appended; an
            // append may move the string's memory.
            out_ = headText_;
            return WriteFile();
        }
        // A view into response_, which must therefore stay unchanged until Finish.
        body_ = sendBody ? response_.Body() : std::string_view();
        written_ = 0;
        WriteMemory();
    }

    void WriteMemory() {
        // written_ counts head and body as one stream. With a head of 200 bytes and 350 written,
        // headSent is 200 and bodySent 150, so the first buffer is empty and the second starts at
        // body byte 150.
        size_t headSent = std::min(written_, headText_.size());
        size_t bodySent = written_ - headSent;
        std::array<asio::const_buffer, 2> buffers{
            asio::buffer(headText_.data() + headSent, headText_.size() - headSent),
            asio::buffer(body_.data() + bodySent, body_.size() - bodySent)};
        socket_.async_write_some(
            buffers, [self = shared_from_this()](beast::error_code ec, size_t n) {
                if (self->phase_ != Phase::Writing) return;
                if (ec) return self->Close();
                self->written_ += n;
                self->Progress(Clock::now(), n);
                if (self->written_ < self->headText_.size() + self->body_.size())
                    return self->WriteMemory();
                self->Finish();
            });
    }

    // Writes out_, then goes on with the file's bytes and parts.
    void WriteFile() {
        // Text and file bytes leave through the same path: each write shortens out_, and once it
        // is empty NextFileStep supplies the next piece or finishes.
        if (out_.empty()) return NextFileStep();
        socket_.async_write_some(asio::buffer(out_.data(), out_.size()),
                                 [self = shared_from_this()](beast::error_code ec, size_t n) {
                                     if (self->phase_ != Phase::Writing) return;
                                     if (ec) return self->Close();
                                     self->out_.remove_prefix(n);
                                     self->Progress(Clock::now(), n);
                                     self->WriteFile();
                                 });
    }

    void NextFileStep() {
        const FileBody& file = *response_.fileBody;
        // The order is text, then the bytes of the same part, then the next part. A part of length
        // 0 is text alone and needs no disk read.
        if (fileLeft_ > 0) return ReadChunk();
        if (++part_ < file.parts.size()) {
            const auto& part = file.parts[part_];
            out_ = part.text;
            fileOffset_ = part.offset;
            fileLeft_ = part.length;
            return WriteFile();
        }
        Finish();
    }

    // Disk reads happen on the file readers, never on the loop.
    void ReadChunk() {
        // One buffer serves the whole answer, as the next read starts only after the last chunk is
        // fully written. The task shares ownership of the buffer and the descriptor, so both
        // outlive a connection closed in the meantime.
        if (!chunk_) chunk_ = std::make_shared<std::vector<char>>(kFileChunkBytes);
        // A part of 600 KiB is read as 256, 256 and 88 KiB.
        size_t want = static_cast<size_t>(std::min<int64_t>(kFileChunkBytes, fileLeft_));
        bool posted =
            core_.fileReaders.TryPost([self = shared_from_this(), chunk = chunk_,
                                       fd = response_.fileBody->fd, offset = fileOffset_, want] {
                ssize_t n;
                do {
                    n = ::pread(fd->get(), chunk->data(), want, offset);
                } while (n < 0 && errno == EINTR);
                asio::post(self->loop_.io, [self, n] { self->OnChunk(n); });
            });
        // The head is already on its way, so an error answer is no longer possible; closing early
        // shows the client that the body is incomplete.
        if (!posted) Close();
    }

    void OnChunk(ssize_t n) {
        if (phase_ != Phase::Writing) return;
        if (n <= 0) return Close();  // the file shrank or failed: the length cannot be kept
        // A short read is fine: only what came is counted, and the rest is asked for next time.
        fileOffset_ += n;
        fileLeft_ -= n;
        out_ = std::string_view(chunk_->data(), static_cast<size_t>(n));
        WriteFile();
    }

    // The answer is out: the next request, or the end.
    void Finish() {
        // Replacing the response also drops its hold on the file, so an idle connection does not
        // keep it open. The views into the old response and chunk are cleared with it.
        response_ = {};
        headText_.clear();
        body_ = {};
        out_ = {};
        chunk_.reset();
        if (lingerAfter_) return Linger();
        if (!keepAlive_) return CloseGracefully();
        NewRequest();
        auto now = Clock::now();
        // Bytes of the next request are already here, so waiting for the socket first could stall
        // a client that has sent everything.
        if (buffer_.size() > 0) {  // pipelined
            phase_ = Phase::Header;
            deadline_ = now + core_.options.headerTimeout;
            return Parse();
        }
        if (buffer_.capacity() > kKeptBufferBytes) buffer_.shrink_to_fit();
        deadline_ = now + core_.options.idleTimeout;
        Read();
    }

    // ---- deadlines ----

    // A body or an answer gets a grace period plus time in proportion to the bytes moved, and
    // may never pause longer than the grace period.
    void StartPace(Clock::time_point now, std::chrono::seconds grace) {
        paceStart_ = now;
        paceGrace_ = grace;
        paceBytes_ = 0;
        deadline_ = now + grace;
    }

    void Progress(Clock::time_point now, size_t n) {
        paceBytes_ += n;
        // With a grace of 10 s and a minimum of 1000 bytes per second, 5000 bytes earn 5 s: the
        // phase must end within 15 s of its start, and the next bytes must come within 10 s. The
        // max with 1 avoids dividing by zero.
        auto earned = std::chrono::milliseconds(
            paceBytes_ * 1000 / std::max<uint64_t>(core_.options.minBytesPerSecond, 1));
        deadline_ = std::min(paceStart_ + paceGrace_ + earned, now + paceGrace_);
    }

    // ---- endings ----

    void Linger() {
        phase_ = Phase::Lingering;
        beast::error_code ec;
        // Only sending is shut down: the client sees the end of the answer, while its remaining
        // bytes can still be received and dropped.
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        auto now = Clock::now();
        lingerEnd_ = now + kLingerTotal;
        deadline_ = std::min(lingerEnd_, Clock::time_point(now + kLingerPause));
        buffer_.clear();
        LingerRead();
    }

    void LingerRead() {
        // The bytes are never committed, so each read overwrites the same space and the buffer
        // does not grow.
        socket_.async_read_some(buffer_.prepare(std::min<size_t>(buffer_.max_size(), 65536)),
                                [self = shared_from_this()](beast::error_code ec, size_t) {
                                    if (self->phase_ != Phase::Lingering) return;
                                    if (ec) return self->Close();
                                    self->deadline_ =
                                        std::min(self->lingerEnd_,
                                                 Clock::time_point(Clock::now() + kLingerPause));
                                    self->LingerRead();
                                });
    }

    void CloseGracefully() {
        beast::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        Close();
    }

    void Close() {
        if (phase_ == Phase::Closed) return;
        // A handler still running may read the streamed body; then it goes with the connection.
        const bool handling = phase_ == Phase::Handling;
        phase_ = Phase::Closed;
        deadline_ = Clock::time_point::max();
        beast::error_code ec;
        // Closing aborts pending socket operations. Their callbacks still run, find the phase
        // Closed and return, letting go of the connection.
        socket_.close(ec);
        if (!handling) {
            tempFile_.reset();
            space_.reset();
        }
        ctx_.reset();  // a request still under way keeps its own hold on it
    }

    Core& core_;
    Loop& loop_;
    tcp::socket socket_;
    beast::flat_buffer buffer_;
    std::string remote_;
    std::string requestId_;
    Phase phase_ = Phase::Idle;
    Clock::time_point deadline_ = Clock::time_point::max();
    Clock::time_point paceStart_;
    std::chrono::seconds paceGrace_{0};
    uint64_t paceBytes_ = 0;
    Clock::time_point lingerEnd_;

    std::optional<bhttp::request_parser<RequestBody>> parser_;
    bool headerDone_ = false;
    std::shared_ptr<Context> ctx_;
    Router::Resolved resolved_;
    std::optional<TemporaryFile> tempFile_;
    // Destroyed before tempFile_, as members go in reverse order of declaration.
    std::optional<BodySpace::Hold> space_;  // the streamed body's share of the disk bound
    bool keepAlive_ = true;
    bool isHead_ = false;
    bool lingerAfter_ = false;

    Response response_;
    std::string headText_;
    std::string_view body_;
    size_t written_ = 0;
    // What is left to write of the current piece: a view into headText_, a part's text or chunk_,
    // whichever came last.
    std::string_view out_;
    size_t part_ = 0;
    int64_t fileOffset_ = 0;
    int64_t fileLeft_ = 0;
    std::shared_ptr<std::vector<char>> chunk_;
};

void StartConnection(Core& core, Loop& loop, tcp::socket socket) {
    // The local pointer ends with this statement; the read started by Start() keeps the connection
    // alive from then on.
    std::make_shared<Connection>(core, loop, std::move(socket))->Start();
}

void CloseIdleConnections(Loop& loop) {
    for (auto& weak : loop.connections) {
        if (auto c = weak.lock()) c->CloseIfIdle();
    }
}

void CloseConnections(Loop& loop) {
    for (auto& weak : loop.connections) {
        if (auto c = weak.lock()) c->Abandon();
    }
    // Connections whose handler still runs stay alive through its closure, and Respond finds them
    // closed.
    loop.connections.clear();
}

void SweepConnections(Loop& loop, Clock::time_point now, bool draining) {
    auto& all = loop.connections;
    for (size_t i = 0; i < all.size();) {
        auto c = all[i].lock();
        if (!c) {
            // The last entry fills the gap and i stays, so the moved one is looked at next. Order
            // in the list does not matter, and this avoids shifting the rest.
            all[i] = std::move(all.back());
            all.pop_back();
            continue;
        }
        // c holds the connection through both calls, so it cannot be destroyed halfway even if
        // Tick closes it.
        c->Tick(now);
        if (draining) c->CloseIfIdle();
        ++i;
    }
}

}  // namespace zv::http::detail
