// A closed-loop HTTP/1.1 load generator whose connections come from many loopback source
// addresses (127.10.0.0/16), so that a per-address rate limit does not throttle it. Each
// connection sends one request at a time over keep-alive and moves to a fresh source address
// after --per-address requests.
//
//   loadgen --port P --path /x [--method POST --body '{...}'] [--connections 64]
//           [--duration 10] [--warmup 1] [--per-address 500] [--requests-per-conn 0]
//           [--first-address 0]   (runs within a minute of each other take disjoint ranges)
//
// Prints one line of key=value figures: requests, rps, p50_ms, p90_ms, p99_ms, max_ms, errors,
// non200 (answers whose status is not 200) and bad (200s whose body lacks --expect).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int port = 0;
    std::string path = "/";
    std::string method = "GET";
    std::string body;
    std::string expect;
    int connections = 64;
    double duration = 10;
    double warmup = 1;
    int perAddress = 500;
    int firstAddress = 0;
    int requestsPerConn = 0;  // 0: until the end of the run
};

struct Conn {
    int fd = -1;
    std::string in;
    size_t sent = 0;
    Clock::time_point start;
    int onAddress = 0;
    int done = 0;
    bool finished = false;
};

uint32_t nextSource = 0;

// 127.10.0.1, 127.10.0.2, ... (wrapping inside 127.10.0.0/16).
in_addr NextSource() {
    uint32_t n = (nextSource++ % 65534) + 1;
    in_addr a{};
    a.s_addr = htonl((127u << 24) | (10u << 16) | n);
    return a;
}

int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    src.sin_addr = NextSource();
    if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(static_cast<uint16_t>(port));
    dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst);
    if (rc != 0 && errno != EINPROGRESS) {
        std::perror("connect");
        std::exit(1);
    }
    return fd;
}

// The length of a complete answer at the start of in, 0 when incomplete; status filled.
size_t CompleteAnswer(const std::string& in, int& status, size_t& bodyStart) {
    size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    status = std::atoi(in.c_str() + 9);
    size_t length = 0;
    size_t p = 0;
    while ((p = in.find('\n', p)) != std::string::npos && p < end) {
        ++p;
        if (strncasecmp(in.c_str() + p, "content-length:", 15) == 0) {
            length = std::strtoul(in.c_str() + p + 15, nullptr, 10);
        }
    }
    bodyStart = end + 4;
    if (in.size() < bodyStart + length) return 0;
    return bodyStart + length;
}

double Percentile(std::vector<double>& v, double q) {
    if (v.empty()) return 0;
    size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--port") o.port = std::atoi(v.c_str());
        else if (k == "--path") o.path = v;
        else if (k == "--method") o.method = v;
        else if (k == "--body") o.body = v;
        else if (k == "--expect") o.expect = v;
        else if (k == "--connections") o.connections = std::atoi(v.c_str());
        else if (k == "--duration") o.duration = std::atof(v.c_str());
        else if (k == "--warmup") o.warmup = std::atof(v.c_str());
        else if (k == "--per-address") o.perAddress = std::atoi(v.c_str());
        else if (k == "--first-address") nextSource = static_cast<uint32_t>(std::atoi(v.c_str()));
        else if (k == "--requests-per-conn") o.requestsPerConn = std::atoi(v.c_str());
        else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            return 2;
        }
    }
    std::string request = o.method + " " + o.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!o.body.empty()) {
        request += "Content-Type: application/json\r\nContent-Length: " +
                   std::to_string(o.body.size()) + "\r\n";
    }
    request += "\r\n" + o.body;

    int ep = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Conn> conns(static_cast<size_t>(o.connections));
    auto arm = [&](size_t i, bool fresh) {
        Conn& c = conns[i];
        if (fresh) {
            if (c.fd >= 0) ::close(c.fd);
            c.fd = Connect(o.port);
            c.onAddress = 0;
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLOUT | EPOLLET;
            ev.data.u64 = i;
            ::epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
        }
        c.in.clear();
        c.sent = 0;
        c.start = Clock::now();
    };
    auto flush = [&](Conn& c) {
        while (c.sent < request.size()) {
            ssize_t n = ::send(c.fd, request.data() + c.sent, request.size() - c.sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            c.sent += static_cast<size_t>(n);
        }
    };

    const auto begin = Clock::now();
    const auto measureFrom = begin + std::chrono::duration<double>(o.warmup);
    const auto end = measureFrom + std::chrono::duration<double>(o.duration);
    for (size_t i = 0; i < conns.size(); ++i) arm(i, true);

    std::vector<double> latencies;
    latencies.reserve(1 << 20);
    long errors = 0, non200 = 0, bad = 0;
    Clock::time_point firstMeasured{}, lastMeasured{};
    size_t active = conns.size();
    std::vector<epoll_event> events(1024);
    char buf[65536];
    while (active > 0) {
        auto now = Clock::now();
        if (o.requestsPerConn == 0 && now >= end) break;
        int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 100);
        for (int e = 0; e < n; ++e) {
            size_t i = events[static_cast<size_t>(e)].data.u64;
            Conn& c = conns[i];
            if (c.finished) continue;
            flush(c);
            bool closed = false;
            for (;;) {
                ssize_t r = ::recv(c.fd, buf, sizeof buf, 0);
                if (r > 0) {
                    c.in.append(buf, static_cast<size_t>(r));
                    continue;
                }
                if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
                break;
            }
            int status = 0;
            size_t bodyStart = 0;
            size_t len = CompleteAnswer(c.in, status, bodyStart);
            if (len == 0 && !closed) continue;
            const auto t = Clock::now();
            const bool counted = c.start >= measureFrom && t <= end;
            if (len == 0) {
                if (counted) ++errors;
                arm(i, true);
                flush(c);
                continue;
            }
            if (counted) {
                latencies.push_back(std::chrono::duration<double, std::milli>(t - c.start).count());
                if (firstMeasured == Clock::time_point{}) firstMeasured = c.start;
                lastMeasured = t;
                if (status != 200) {
                    ++non200;
                } else if (!o.expect.empty() &&
                           c.in.find(o.expect, bodyStart) == std::string::npos) {
                    ++bad;
                }
            }
            ++c.done;
            if (o.requestsPerConn > 0 && c.done >= o.requestsPerConn) {
                c.finished = true;
                ::close(c.fd);
                --active;
                continue;
            }
            bool fresh = closed || ++c.onAddress >= o.perAddress ||
                         c.in.find("Connection: close") < bodyStart;
            arm(i, fresh);
            flush(c);
        }
    }
    double seconds = o.requestsPerConn > 0
                         ? std::chrono::duration<double>(lastMeasured - firstMeasured).count()
                         : o.duration;
    std::vector<double> sorted = latencies;
    double p50 = Percentile(sorted, 0.5), p90 = Percentile(sorted, 0.9),
           p99 = Percentile(sorted, 0.99);
    double mx = sorted.empty() ? 0 : *std::max_element(sorted.begin(), sorted.end());
    std::printf("requests=%zu rps=%.0f p50_ms=%.3f p90_ms=%.3f p99_ms=%.3f max_ms=%.1f errors=%ld "
                "non200=%ld bad=%ld\n",
                latencies.size(), seconds > 0 ? static_cast<double>(latencies.size()) / seconds : 0,
                p50, p90, p99, mx, errors, non200, bad);
    return 0;
}
