#include "platform/metrics/listener.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace zv::metrics {
namespace {

constexpr size_t kMaxRequestBytes = 8192;
constexpr int kReadMillis = 2000;

std::string Reply(std::string_view status, std::string_view type, const std::string& body) {
    return "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: " + std::string(type) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

void SendAll(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

Result<std::unique_ptr<Listener>> Listener::Start(const std::string& hostPort,
                                                  const Registry& registry) {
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
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error("metrics listener " + hostPort + ": " + std::strerror(errno));
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 16) != 0) {
        std::string text = std::strerror(errno);
        ::close(fd);
        return Error("metrics listener " + hostPort + ": " + text);
    }
    return std::make_unique<Listener>(fd, registry);
}

Listener::Listener(int fd, const Registry& registry)
    : fd_(fd), registry_(registry), thread_([this](std::stop_token stop) { Serve(stop); }) {}

Listener::~Listener() {
    thread_.request_stop();
    thread_.join();
    ::close(fd_);
}

void Listener::Serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Answer(client);
        ::close(client);
    }
}

// Reads the request head (bounded in size and time) and answers it.
void Listener::Answer(int client) {
    std::string head;
    char buf[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestBytes) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, kReadMillis) <= 0) return;
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<size_t>(n));
    }
    const bool metrics = head.rfind("GET /metrics ", 0) == 0 || head.rfind("GET /metrics?", 0) == 0;
    if (!metrics) return SendAll(client, Reply("404 Not Found", "text/plain", "not found\n"));
    SendAll(client,
            Reply("200 OK", "text/plain; version=0.0.4; charset=utf-8", registry_.Exposition()));
}

}  // namespace zv::metrics
