// The frame's ceiling: the least a Boost.Beast server does to answer GET with a small JSON body
// over keep-alive connections, on one event loop per thread like ours. No routing, middleware,
// deadlines or logging.
//
//   beast_ceiling PORT THREADS
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// About the size of the /zv/info answer.
const std::string kBody =
    R"({"code":200,"data":{"program_name":"vo-ded-ide","version":"3.0.0","start_timestamp":)"
    R"("2026-01-01 00:00:00","elapsed_time":"0d0h0m0s","displayElapsedTime":"0天0时0分"},)"
    R"("msg":"应用信息","exec_time":0})";

// Each pending read or write handler holds a shared_ptr to the session, so the session lives as
// long as an operation is outstanding. Only one is outstanding at a time, which lets the members
// be reused without a lock.
class Session : public std::enable_shared_from_this<Session> {
  public:
    explicit Session(tcp::socket socket) : socket_(std::move(socket)) {}
    void Read() {
        // A fresh message keeps fields of the previous request out of this one. buffer_ is kept,
        // because it may already hold the start of the next request.
        request_ = {};
        http::async_read(socket_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             // The peer closing the connection also arrives here as an error;
                             // returning drops the last reference and closes the socket.
                             if (ec) return;
                             self->Write();
                         });
    }

  private:
    void Write() {
        response_ = {};
        response_.result(http::status::ok);
        response_.version(11);
        response_.set(http::field::content_type, "application/json; charset=utf-8");
        response_.body() = kBody;
        // Set after the version, since the Connection header this needs depends on it.
        response_.keep_alive(request_.keep_alive());
        // Derives Content-Length from the body, so it has to follow the body's assignment.
        response_.prepare_payload();
        http::async_write(socket_, response_,
                          [self = shared_from_this()](beast::error_code ec, size_t) {
                              if (ec || !self->response_.keep_alive()) return;
                              self->Read();
                          });
    }

    tcp::socket socket_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: beast_ceiling PORT THREADS\n";
        return 2;
    }
    auto port = static_cast<unsigned short>(std::atoi(argv[1]));
    int threads = std::max(1, std::atoi(argv[2]));
    std::vector<std::unique_ptr<asio::io_context>> loops;
    for (int i = 0; i < threads; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
    tcp::acceptor acceptor(*loops[0], {asio::ip::make_address("127.0.0.1"), port});
    size_t next = 0;
    std::function<void()> accept = [&] {
        // Round robin: with 4 loops, the fifth connection is back on loop 0. Only the thread
        // running loop 0 touches next once the loops run.
        auto& loop = *loops[next++ % loops.size()];
        acceptor.async_accept(loop, [&](beast::error_code ec, tcp::socket socket) {
            if (!ec) {
                socket.set_option(tcp::no_delay(true));
                std::make_shared<Session>(std::move(socket))->Read();
            }
            accept();
        });
    };
    accept();
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    // Without a guard, run() on a loop that has no connection yet would return at once and its
    // thread would end.
    for (auto& l : loops) guards.push_back(asio::make_work_guard(*l));
    std::vector<std::thread> running;
    for (int i = 1; i < threads; ++i) running.emplace_back([&, i] { loops[i]->run(); });
    // The main thread serves loop 0, so THREADS 4 starts only three more.
    loops[0]->run();
    for (auto& t : running) t.join();
}
