#include "platform/http/server.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <cctype>
#include <ctime>
#include <thread>
#include <vector>

namespace zv::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

const std::string& DateHeader() {
    thread_local std::time_t cachedAt = 0;
    thread_local std::string cached;
    std::time_t now = std::time(nullptr);
    if (now != cachedAt) {
        std::tm tm{};
        gmtime_r(&now, &tm);
        char buf[64];
        std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        cached = buf;
        cachedAt = now;
    }
    return cached;
}

bool BodyAllowed(int status) {
    return status >= 200 && status != 204 && status != 304;
}

std::string RemoteAddress(const tcp::socket& socket) {
    beast::error_code ec;
    auto ep = socket.remote_endpoint(ec);
    if (ec) return {};
    auto addr = ep.address();
    if (addr.is_v6() && addr.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6()).to_string();
    }
    return addr.to_string();
}

// Writes the status line and headers; Content-Length and Date are ours to set.
std::string HeaderText(const Response& res, bool keepAlive, size_t bodySize) {
    std::string out;
    out.reserve(256);
    out += "HTTP/1.1 ";
    out += std::to_string(res.status);
    out += ' ';
    auto reason = bhttp::obsolete_reason(static_cast<bhttp::status>(res.status));
    out.append(reason.data(), reason.size());
    out += "\r\n";
    for (const auto& [name, value] : res.headers.All()) {
        if (beast::iequals(name, "Content-Length") || beast::iequals(name, "Date") ||
            beast::iequals(name, "Connection"))
            continue;
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    if (BodyAllowed(res.status)) {
        out += "Content-Length: ";
        out += std::to_string(bodySize);
        out += "\r\n";
    }
    out += "Date: ";
    out += DateHeader();
    out += "\r\n";
    if (!keepAlive) out += "Connection: close\r\n";
    out += "\r\n";
    return out;
}

}  // namespace

struct Server::Impl {
    ServerOptions options;
    std::shared_ptr<Router> router;
    // One event loop per I/O thread: a connection stays on the loop that accepted it for its
    // whole life, so loops never contend for one queue.
    std::vector<std::unique_ptr<asio::io_context>> loops;
    size_t nextLoop = 0;
    asio::thread_pool workers;
    tcp::acceptor acceptor;

    static std::vector<std::unique_ptr<asio::io_context>> MakeLoops(size_t n) {
        std::vector<std::unique_ptr<asio::io_context>> out;
        for (size_t i = 0; i < n; ++i) out.push_back(std::make_unique<asio::io_context>(1));
        return out;
    }

    Impl(ServerOptions o, std::shared_ptr<Router> r)
        : options(o),
          router(std::move(r)),
          loops(MakeLoops(o.ioThreads)),
          workers(o.workers),
          acceptor(*loops.front()) {}

    asio::io_context& NextLoop() { return *loops[nextLoop++ % loops.size()]; }

    void Accept();
    void Start(tcp::socket socket);
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, Server::Impl& server)
        : socket_(std::move(socket)), server_(server) {}

    void Start() {
        remote_ = RemoteAddress(socket_);
        ReadHeader();
    }

  private:
    void ReadHeader() {
        parser_.emplace();
        parser_->header_limit(server_.options.maxHeaderBytes);
        parser_->body_limit(server_.options.maxBodyBytes);
        bhttp::async_read_header(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        if (ec) return Fail(ec);
        auto& req = parser_->get();
        if (beast::iequals(req[bhttp::field::expect], "100-continue") && !parser_->is_done()) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(socket_, asio::buffer(kContinue),
                              [self = shared_from_this()](beast::error_code e, size_t) {
                                  if (e) return self->Close();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        if (parser_->is_done()) return OnRequest();
        bhttp::async_read(socket_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, size_t) {
                              if (ec) return self->Fail(ec);
                              self->OnRequest();
                          });
    }

    // Protocol errors get a plain answer and the connection is closed.
    void Fail(beast::error_code ec) {
        if (ec == bhttp::error::end_of_stream || ec == asio::error::eof ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
            ec == bhttp::error::partial_message) {
            return Close();
        }
        int status = 400;
        std::string text = "400 Bad Request";
        if (ec == bhttp::error::header_limit) {
            status = 431;
            text = "431 Request Header Fields Too Large";
        } else if (ec == bhttp::error::body_limit) {
            status = 413;
            text = "413 Request Entity Too Large";
        }
        keepAlive_ = false;
        response_ = {};
        response_.status = status;
        response_.headers.Set("Content-Type", "text/plain; charset=utf-8");
        response_.body = text;
        head_ = false;
        Write();
    }

    void OnRequest() {
        auto& msg = parser_->get();
        Request req;
        req.method = std::string(msg.method_string());
        req.target = std::string(msg.target());
        req.versionMajor = static_cast<int>(msg.version() / 10);
        req.versionMinor = static_cast<int>(msg.version() % 10);
        auto q = req.target.find('?');
        std::string rawPath = req.target.substr(0, q);
        if (q != std::string::npos) req.rawQuery = req.target.substr(q + 1);
        if (rawPath.empty() || rawPath.front() != '/' || !PercentDecode(rawPath, req.path, false)) {
            return Fail(bhttp::error::bad_target);
        }
        for (const auto& field : msg) {
            req.headers.Add(std::string(field.name_string()), std::string(field.value()));
        }
        req.body = std::move(msg.body());
        req.remoteAddress = remote_;
        keepAlive_ = msg.keep_alive();
        head_ = req.method == "HEAD";

        auto ctx = std::make_shared<Context>(std::move(req));
        auto resolved = server_.router->Resolve(*ctx);
        auto run = [self = shared_from_this(), ctx, resolved = std::move(resolved)]() {
            try {
                if (resolved.redirect) {
                    resolved.redirect(*ctx);
                } else {
                    ctx->Run(resolved.chain);
                }
            } catch (const std::exception&) {
                ctx->Res() = {};
                ctx->String(500, "500 Internal Server Error");
            }
            self->response_ = std::move(ctx->Res());
        };
        if (resolved.options.nonBlocking) {
            run();
            Write();
            return;
        }
        asio::post(server_.workers, [self = shared_from_this(), run = std::move(run)]() mutable {
            run();
            asio::dispatch(self->socket_.get_executor(), [self] { self->Write(); });
        });
    }

    void Write() {
        if (response_.closeWithoutAnswer) return Close();
        std::string_view body = response_.Body();
        header_ = HeaderText(response_, keepAlive_, body.size());
        std::array<asio::const_buffer, 2> buffers{asio::buffer(header_), asio::const_buffer()};
        if (!head_ && BodyAllowed(response_.status))
            buffers[1] = asio::buffer(body.data(), body.size());
        asio::async_write(socket_, buffers,
                          [self = shared_from_this()](beast::error_code ec, size_t) {
                              self->response_ = {};
                              if (ec || !self->keepAlive_) return self->Close();
                              self->ReadHeader();
                          });
    }

    void Close() {
        beast::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        socket_.close(ec);
    }

    tcp::socket socket_;
    Server::Impl& server_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    Response response_;
    std::string header_;
    std::string remote_;
    bool keepAlive_ = true;
    bool head_ = false;
};

}  // namespace

void Server::Impl::Start(tcp::socket socket) {
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    std::make_shared<Session>(std::move(socket), *this)->Start();
}

// Accepts every connection that is waiting before arming the next accept: re-arming after each
// one leaves bursts of new connections queued for seconds.
void Server::Impl::Accept() {
    acceptor.async_accept(NextLoop(), [this](beast::error_code ec, tcp::socket s) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (!ec) Start(std::move(s));
        for (;;) {
            tcp::socket next(NextLoop());
            beast::error_code e;
            acceptor.accept(next, e);
            if (e) break;
            Start(std::move(next));
        }
        Accept();
    });
}

Server::Server(ServerOptions options, std::shared_ptr<Router> router) {
    if (options.ioThreads == 0)
        options.ioThreads = std::max(1u, std::thread::hardware_concurrency());
    if (options.workers == 0) options.workers = 1;
    impl_ = std::make_unique<Impl>(options, std::move(router));
}

Server::~Server() {
    Shutdown();
    impl_->workers.join();
}

Status Server::ListenAndServe() {
    auto& acceptor = impl_->acceptor;
    const std::string address = ":" + std::to_string(impl_->options.port);
    auto fail = [&](const char* op, const beast::error_code& ec) {
        std::string text = ec.message();
        if (!text.empty()) text[0] = static_cast<char>(std::tolower(text[0]));
        beast::error_code ignored;
        acceptor.close(ignored);
        return Status(Error("listen tcp " + address + ": " + op + ": " + text));
    };
    beast::error_code ec;
    auto port = static_cast<unsigned short>(impl_->options.port);
    tcp::endpoint endpoint(tcp::v6(), port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        acceptor.set_option(asio::ip::v6_only(false), ec);
    } else {
        endpoint = tcp::endpoint(tcp::v4(), port);
        acceptor.open(endpoint.protocol(), ec);
        if (ec) return fail("socket", ec);
    }
    acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    acceptor.bind(endpoint, ec);
    if (ec) return fail("bind", ec);
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail("listen", ec);
    acceptor.non_blocking(true, ec);

    impl_->Accept();
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    for (auto& loop : impl_->loops) guards.push_back(asio::make_work_guard(*loop));
    std::vector<std::thread> threads;
    for (size_t i = 1; i < impl_->loops.size(); ++i) {
        threads.emplace_back([loop = impl_->loops[i].get()] { loop->run(); });
    }
    impl_->loops.front()->run();
    for (auto& t : threads) t.join();
    return {};
}

void Server::Shutdown() {
    asio::post(*impl_->loops.front(), [this] {
        beast::error_code ec;
        impl_->acceptor.close(ec);
    });
    for (auto& loop : impl_->loops) loop->stop();
}

}  // namespace zv::http
