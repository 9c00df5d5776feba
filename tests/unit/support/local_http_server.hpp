/*
 * Accepts connections on a loopback port picked by the system and hands each one to a worker
 * thread, which reads a request, records it, calls the handler and sends back the string it
 * returns. The handler writes the complete answer, status line included, and runs on the worker,
 * so several calls can overlap. The mutex guards what the threads share: the stop flag, the open
 * sockets, the workers, the connection count and the recorded requests. The destructor relies on a
 * fixed order of stopping, waking and joining.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: one thread per connection, answers built by a
// handler; a connection stays open for the next request unless the answer says
// "Connection: close". Stops and joins everything on destruction.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zvtest {

struct Request {
    std::string method;
    std::string target;                                        // path and query as received
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;                                          // decoded when chunked

    // The values sent under exactly this name (case-sensitive on purpose).
    std::vector<std::string> HeaderExact(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& [k, v] : headers) {
            if (k == name) out.push_back(v);
        }
        return out;
    }

    // The first value of a header, compared without regard to case; empty when absent.
    std::string Header(const std::string& name) const {
        for (const auto& [k, v] : headers) {
            // Names of different length cannot match, and the check keeps the loop below inside
            // both strings.
            if (k.size() != name.size()) continue;
            bool same = true;
            for (size_t i = 0; same && i < k.size(); ++i) {
                same = std::tolower(static_cast<unsigned char>(k[i])) ==
                       std::tolower(static_cast<unsigned char>(name[i]));
            }
            if (same) return v;
        }
        return {};
    }
};

// A full answer: status line, headers and body.
inline std::string Answer(int status, const std::string& body,
                          const std::string& contentType = "application/json",
                          const std::string& extraHeaders = "Connection: close\r\n") {
    // The length is taken from the body. extraHeaders must end each header with CRLF, since the
    // blank line after it is only one more CRLF; passing it empty keeps the connection open.
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" +
           body;
}

class LocalHttpServer {
  public:
    using Handler = std::function<std::string(const Request&, LocalHttpServer&)>;

    explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free one, so tests running side by side do not collide.
        addr.sin_port = 0;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 64) != 0) {
            throw std::runtime_error("cannot listen");
        }
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        // The chosen port is known only after bind. It is stored before the accept thread starts
        // and never changes, so port() needs no lock.
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    ~LocalHttpServer() {
        {
            // Set first and under the lock, so that a connection accepted from now on is closed by
            // AcceptLoop instead of getting a worker.
            std::lock_guard<std::mutex> lock(mu_);
            stopping_ = true;
        }
        // Ends handlers waiting in SleepFor; the shutdown of the listening socket then gets the
        // accept thread out of accept4.
        cv_.notify_all();
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        // Once the accept thread is gone, neither open_ nor workers_ can grow, so the steps below
        // see every connection.
        acceptor_.join();
        {
            // Wakes workers waiting for the next request on a kept-alive connection.
            std::lock_guard<std::mutex> lock(mu_);
            for (int c : open_) ::shutdown(c, SHUT_RDWR);
        }
        // The threads are moved out and joined without the lock, because each worker needs it in
        // Close before it can finish. Joining under the lock would deadlock.
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(mu_);
            workers.swap(workers_);
        }
        for (auto& w : workers) w.join();
    }

    int port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    int Connections() {
        std::lock_guard<std::mutex> lock(mu_);
        return connections_;
    }

    std::vector<Request> Requests() {
        // Hands out a copy, as workers may still be appending.
        std::lock_guard<std::mutex> lock(mu_);
        return requests_;
    }

    // Sleeps in a handler, cut short when the server stops.
    void SleepFor(std::chrono::milliseconds d) {
        std::unique_lock<std::mutex> lock(mu_);
        // The wait releases the lock, so other connections go on meanwhile. The predicate also
        // covers a stop that came before the wait began.
        cv_.wait_for(lock, d, [this] { return stopping_; });
    }

  private:
    void AcceptLoop() {
        for (;;) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            // Held while the socket is registered and its worker started, so the destructor sees
            // both or neither.
            std::lock_guard<std::mutex> lock(mu_);
            if (stopping_) {
                ::close(c);
                return;
            }
            ++connections_;
            open_.insert(c);
            workers_.emplace_back([this, c] { Serve(c); });
        }
    }

    void Serve(int c) {
        // The limit applies to each recv, so a kept-alive connection that stays idle for five
        // seconds is closed as well.
        timeval limit{5, 0};  // a client that never closes cannot hang the test
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        // Holds bytes received but not yet used. It lives outside the loop because one recv may
        // bring the start of the next request too.
        std::string raw;
        char buf[4096];
        for (;;) {
            size_t end;
            while ((end = raw.find("\r\n\r\n")) == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) {
                    Close(c);
                    return;
                }
                raw.append(buf, static_cast<size_t>(n));
            }
            Request req = Parse(raw.substr(0, end));
            // Drops the head and its blank line, so raw now starts with the body.
            raw.erase(0, end + 4);
            if (!ReadBody(c, raw, req)) {
                Close(c);
                return;
            }
            {
                // Recorded before the handler runs, so a client that has its answer will find its
                // request in Requests().
                std::lock_guard<std::mutex> lock(mu_);
                requests_.push_back(req);
            }
            std::string out = handler_(req, *this);
            size_t sent = 0;
            while (sent < out.size()) {
                // send may take only a part, hence the loop. MSG_NOSIGNAL turns a client that has
                // gone into an error instead of a SIGPIPE that would end the test program.
                ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            // Only the head of the answer is searched, so a body containing the same words does
            // not close the connection.
            if (out.substr(0, out.find("\r\n\r\n")).find("Connection: close") !=
                std::string::npos) {
                break;
            }
        }
        ::shutdown(c, SHUT_WR);
        // Reads until the client closes or the time limit strikes. Closing with unread data could
        // make TCP reset the connection and lose the answer on its way.
        while (::recv(c, buf, sizeof buf, 0) > 0) {
        }
        Close(c);
    }

    // More bytes of the connection into raw; false when it ends.
    static bool Fill(int c, std::string& raw) {
        char buf[16384];
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) return false;
        raw.append(buf, static_cast<size_t>(n));
        return true;
    }

    // Takes the request's body (by Content-Length or in chunks) off the front of raw.
    static bool ReadBody(int c, std::string& raw, Request& req) {
        std::string chunked = req.Header("Transfer-Encoding");
        if (chunked.find("chunked") != std::string::npos) {
            for (;;) {
                size_t eol;
                while ((eol = raw.find("\r\n")) == std::string::npos) {
                    if (!Fill(c, raw)) return false;
                }
                // The chunk size is hexadecimal, and std::stoul stops at the first other
                // character, so an extension after ';' is ignored.
                size_t size = std::stoul(raw.substr(0, eol), nullptr, 16);
                // Waits for the size line, the data and both CRLFs. For "5\r\nhello\r\n" eol is 1
                // and 1 + 2 + 5 + 2 = 10 bytes are needed, with the data starting at 3.
                while (raw.size() < eol + 2 + size + 2) {
                    if (!Fill(c, raw)) return false;
                }
                req.body.append(raw, eol + 2, size);
                raw.erase(0, eol + 2 + size + 2);
                if (size == 0) return true;  // no trailers are sent by the clients under test
            }
        }
        // Without either header the request has no body, and whatever is left in raw belongs to
        // the next request.
        std::string length = req.Header("Content-Length");
        size_t size = length.empty() ? 0 : std::stoul(length);
        while (raw.size() < size) {
            if (!Fill(c, raw)) return false;
        }
        req.body = raw.substr(0, size);
        raw.erase(0, size);
        return true;
    }

    void Close(int c) {
        std::lock_guard<std::mutex> lock(mu_);
        // Removed from the set and closed under one lock, so the destructor cannot shut down a
        // descriptor number that the system has already given to something else.
        open_.erase(c);
        ::close(c);
    }

    // Expects the head without its closing blank line, so the last header has no CRLF of its own
    // and ends where the text ends.
    static Request Parse(const std::string& head) {
        Request r;
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        size_t sp1 = first.find(' ');
        size_t sp2 = first.find(' ', sp1 + 1);
        r.method = first.substr(0, sp1);
        // The part between the two spaces: "GET /a?b=1 HTTP/1.1" gives "/a?b=1", still escaped.
        r.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t end = head.find("\r\n", pos);
            if (end == std::string::npos) end = head.size();
            std::string line = head.substr(pos, end - pos);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                // Only the first colon separates, so a value such as "localhost:8080" stays whole.
                // Leading spaces are dropped, and lines without a colon are skipped.
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                r.headers.emplace_back(line.substr(0, colon), value);
            }
            pos = end + 2;
        }
        return r;
    }

    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    int connections_ = 0;
    std::set<int> open_;
    std::vector<std::thread> workers_;
    std::vector<Request> requests_;
};

}  // namespace zvtest
