/*
 * Answers metrics requests over plain HTTP from a single thread with non-blocking sockets. Start
 * opens the socket and builds the Listener, whose thread runs Serve: a poll loop that drops
 * finished and expired clients, moves the ready ones on, then accepts new ones. A Client is read
 * by Receive until its head is complete, flips to answering with the whole reply in out, and is
 * emptied by Send. The clients live inside Serve, so they need no lock.
 */
#include "platform/metrics/listener.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/thread_name.hpp"

namespace zv::metrics {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t kMaxRequestBytes = 8192;
constexpr auto kStopCheck = 200ms;  // how soon a stop is noticed while nothing happens

std::string Reply(std::string_view status, std::string_view type, const std::string& body) {
    return "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: " + std::string(type) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// One connection: its request head coming in, then its answer going out.
struct Client {
    zv::http::Fd fd;
    // Covers the whole head first and later the whole answer; arriving bytes do not extend it.
    Clock::time_point deadline;
    std::string in;
    std::string out;
    size_t sent = 0;
    bool answering = false;
    bool done = false;
};

}  // namespace

Result<std::unique_ptr<Listener>> Listener::Start(const std::string& hostPort,
                                                  const Registry& registry,
                                                  ListenerOptions options) {
    // The last colon splits, since an IPv6 host has its own: "[::1]:9090" gives "::1" and "9090".
    // ":9090" leaves the host empty, which with AI_PASSIVE means the wildcard address.
    const auto colon = hostPort.rfind(':');
    if (colon == std::string::npos)
        return Error("metrics listener: want host:port, got " + hostPort);
    std::string host = hostPort.substr(0, colon);
    const std::string port = hostPort.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
        rc != 0)
        return Error("metrics listener " + hostPort + ": " + ::gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);
    zv::http::Fd fd(
        ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return Error("metrics listener " + hostPort + ": " + std::strerror(errno));
    int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd.get(), found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd.get(), 16) != 0)
        return Error("metrics listener " + hostPort + ": " + std::strerror(errno));
    return std::make_unique<Listener>(std::move(fd), registry, options);
}

// The thread starts in the initialiser and reads the other members at once, so thread_ must be
// declared after them in the class.
Listener::Listener(zv::http::Fd fd, const Registry& registry, ListenerOptions options)
    : fd_(std::move(fd)),
      registry_(registry),
      options_(options),
      thread_([this](std::stop_token stop) { Serve(stop); }) {}

Listener::~Listener() {
    // The request does not wake poll; Serve sees it when the current wait ends, after kStopCheck
    // at the latest.
    thread_.request_stop();
    thread_.join();
}

namespace {

// Reads what has come; once the head is whole (or as large as allowed), the answer is made.
void Receive(Client& c, const Registry& registry, Clock::time_point writeDeadline) {
    char buf[1024];
    ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        c.done = true;
        return;
    }
    c.in.append(buf, static_cast<size_t>(n));
    // At the size limit the answer is made from what has come, as only the start of the request is
    // looked at.
    if (c.in.find("\r\n\r\n") == std::string::npos && c.in.size() < kMaxRequestBytes) return;
    // The character after the path is part of the match, so "/metricsx" gets the 404.
    const bool metrics = c.in.starts_with("GET /metrics ") || c.in.starts_with("GET /metrics?");
    c.out = metrics
                ? Reply("200 OK", "text/plain; version=0.0.4; charset=utf-8", registry.Exposition())
                : Reply("404 Not Found", "text/plain", "not found\n");
    c.in.clear();
    c.answering = true;
    c.deadline = writeDeadline;
}

// Sends what the socket takes: of 5000 bytes 3000 may go now, and sent makes the next call start
// there. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE, which by default
// ends the process.
void Send(Client& c) {
    ssize_t n = ::send(c.fd.get(), c.out.data() + c.sent, c.out.size() - c.sent,
                       MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        c.done = true;
        return;
    }
    c.sent += static_cast<size_t>(n);
    if (c.sent == c.out.size()) {
        ::shutdown(c.fd.get(), SHUT_WR);
        c.done = true;
    }
}

}  // namespace

void Listener::Serve(const std::stop_token& stop) {
    zv::core::NameThisThread("zv-metrics");
    std::vector<Client> clients;
    std::vector<pollfd> polled;
    while (!stop.stop_requested()) {
        auto now = Clock::now();
        std::erase_if(clients, [now](const Client& c) { return c.done || now >= c.deadline; });
        const bool room = clients.size() < options_.maxClients;
        polled.clear();
        // polled[0] is the listening socket and polled[i + 1] is clients[i]. When full, the -1
        // makes poll skip the entry; new connections wait in the backlog instead of waking the
        // loop over and over.
        polled.push_back({room ? fd_.get() : -1, POLLIN, 0});
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kStopCheck);
        for (const auto& c : clients) {
            polled.push_back({c.fd.get(), static_cast<short>(c.answering ? POLLOUT : POLLIN), 0});
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now);
            // The cast drops fractions, so 1 ms is added to avoid waking just before the deadline:
            // 3.7 ms left waits 4, while 500 ms left waits the 200 of kStopCheck.
            wait = std::clamp(left + 1ms, 0ms, wait);
        }
        if (::poll(polled.data(), polled.size(), static_cast<int>(wait.count())) <= 0) continue;
        now = Clock::now();
        for (size_t i = 0; i < clients.size(); ++i) {
            if (polled[i + 1].revents == 0) continue;
            if (clients[i].answering) {
                Send(clients[i]);
            } else {
                Receive(clients[i], registry_, now + options_.writeTimeout);
                if (clients[i].answering) Send(clients[i]);
            }
        }
        // Accepting comes after the client loop because it grows clients, and the new entries have
        // no slot in polled yet.
        while (polled[0].revents != 0 && clients.size() < options_.maxClients) {
            int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) break;
            Client& c = clients.emplace_back();
            c.fd = zv::http::Fd(fd);
            c.deadline = now + options_.headerTimeout;
        }
    }
}

}  // namespace zv::metrics
