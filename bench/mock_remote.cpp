// A remote JSON service for benchmarks: answers every GET with one fixed JSON object (or the
// contents of a file), after an optional delay, over keep-alive. One thread, so that its own cost
// stays small and visible.
//
//   mock_remote <port> [delay_ms] [body_file]
#include <boost/asio.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

const std::string kDefaultBody =
    R"({"code":200,"msg":"ok","data":{"title":"晴","temp":21.5,"cover":"https://img.example/c.png",)"
    R"("list":[{"name":"a","v":1},{"name":"b","v":2},{"name":"c","v":3}]}})";
// Set once in main before the loop runs and only read afterwards. Each write passes this string's
// memory to asio without a copy, so it must not change while a write is pending.
std::string reply;

// Content-Length counts bytes, not characters: the body {} gives 2. On a kept-alive connection the
// client relies on it to find where one answer ends.
std::string Answer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each pending handler holds a shared pointer to its session. When a handler returns without
// starting another step, the last reference goes and the socket closes.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket s, int delayMs) : socket_(std::move(s)), timer_(socket_.get_executor()), delayMs_(delayMs) {}
    void Read() {
        asio::async_read_until(socket_, buffer_, "\r\n\r\n",
                               [self = shared_from_this()](boost::system::error_code ec, size_t n) {
                                   if (ec) return;
                                   // Drops one request's header, blank line included. Without this
                                   // the next read would find the same header at once; bytes of a
                                   // following request stay buffered for the next Read.
                                   self->buffer_.consume(n);
                                   self->Answer();
                               });
    }

  private:
    void Answer() {
        if (delayMs_ <= 0) return Write();
        timer_.expires_after(std::chrono::milliseconds(delayMs_));
        timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
            if (!ec) self->Write();
        });
    }
    void Write() {
        asio::async_write(socket_, asio::buffer(reply),
                          [self = shared_from_this()](boost::system::error_code ec, size_t) {
                              if (!ec) self->Read();
                          });
    }
    tcp::socket socket_;
    asio::steady_timer timer_;
    asio::streambuf buffer_;
    int delayMs_;
};

// Each completion arms the next accept, even after an error, so io.run() always has work. The
// acceptor is captured by reference and must outlive the loop.
void Accept(tcp::acceptor& acceptor, int delayMs) {
    acceptor.async_accept([&acceptor, delayMs](boost::system::error_code ec, tcp::socket s) {
        if (!ec) {
            // Turns off Nagle's algorithm, which could hold back small writes and distort the
            // measured delay.
            s.set_option(tcp::no_delay(true));
            std::make_shared<Session>(std::move(s), delayMs)->Read();
        }
        Accept(acceptor, delayMs);
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <port> [delay_ms] [body_file]\n", argv[0]);
        return 2;
    }
    reply = Answer(argc > 3 ? ReadFile(argv[3]) : kDefaultBody);
    // The hint 1 matches the single thread in run(), which is why sessions need no locks.
    asio::io_context io(1);
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                             static_cast<unsigned short>(std::atoi(argv[1]))));
    acceptor.listen(4096);
    Accept(acceptor, argc > 2 ? std::atoi(argv[2]) : 0);
    io.run();
}
