// A closed-loop HTTP/1.1 load generator whose connections come from many loopback source
// addresses (127.10.0.0/16), so that a per-address rate limit does not throttle it. Each
// connection sends one request at a time over keep-alive and moves to a fresh source address
// after --per-address requests.
//
//   loadgen --port P --path /x [--method POST --body '{...}'] [--expect TEXT]
//           [--connections 64] [--duration 10] [--warmup 1] [--per-address 500]
//           [--requests-per-conn 0] [--first-address 0] (runs within a minute of each other
//           take disjoint ranges: start the next run at the previous one's next_address)
//           [--routes FILE]     mixed routes instead of --path/--method/--body/--expect: one a
//                               line, tab-separated: name weight method path header expect body
//                               ("-" for none); requests cycle through them by weight
//           [--timeout S]       an answer later than S seconds counts as a timeout and the
//                               connection is replaced (0: wait for ever)
//           [--watch-pid PID]   the server's CPU over the measured window and its peak resident
//                               memory and threads sampled every 100 ms in it
//           [--timeline FILE] [--timeline-step 1]  per step and route from the start, warm-up
//                               included: "<epoch seconds> <route> <ok> <failed> <max ms>" of
//                               the answers that ended in the step
//
// Prints one line of key=value figures: requests, rps, p50_ms, p90_ms, p99_ms, max_ms, errors
// (connections closed or failed before a whole answer), timeouts, non200 (answers whose status
// is not 200; s5xx of them 5xx, statuses each one's count), bad (200s whose body lacks the
// expected text), client_cpu_s (this generator's CPU in the window), next_address, and with
// --watch-pid server_cpu_s, peak_rss_kib and peak_threads. With --routes, one such line per
// route (starting with route=NAME) comes before that total.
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
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "histogram.hpp"
#include "proc_watch.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int port = 0;
    std::string path = "/";
    std::string method = "GET";
    std::string body;
    std::string expect;
    std::string routes;
    int connections = 64;
    double duration = 10;
    double warmup = 1;
    double timeout = 0;
    int perAddress = 500;
    int requestsPerConn = 0;  // 0: until the end of the run
    int watchPid = 0;
    std::string timeline;
    double timelineStep = 1;
};

struct Route {
    std::string name;
    int weight = 1;
    std::string request;
    std::string expect;
};

struct Stats {
    bench::Histogram latency;
    long errors = 0, timeouts = 0, non200 = 0, s5xx = 0, bad = 0;
    std::map<int, long> statuses;

    void Merge(const Stats& o) {
        errors += o.errors;
        timeouts += o.timeouts;
        non200 += o.non200;
        s5xx += o.s5xx;
        bad += o.bad;
        for (const auto& [s, n] : o.statuses) statuses[s] += n;
        latency.Merge(o.latency);
    }
};

// Answers that ended in one step of the timeline, for one route.
struct Slot {
    long ok = 0, failed = 0;
    double maxMs = 0;
};

struct Conn {
    int fd = -1;
    size_t route = 0;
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

std::string Request(const std::string& method, const std::string& path, const std::string& header,
                    const std::string& body) {
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!header.empty()) r += header + "\r\n";
    if (!body.empty()) {
        r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\n";
    }
    return r + "\r\n" + body;
}

std::vector<Route> LoadRoutes(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        std::exit(2);
    }
    std::vector<Route> routes;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string part; std::getline(s, part, '\t');) f.push_back(part == "-" ? "" : part);
        if (f.size() < 4) {
            std::fprintf(stderr, "a route needs name, weight, method and path: %s\n",
                         f.empty() ? "" : f[0].c_str());
            std::exit(2);
        }
        f.resize(7);
        routes.push_back(
            {f[0], std::max(1, std::atoi(f[1].c_str())), Request(f[2], f[3], f[4], f[6]), f[5]});
    }
    if (routes.empty()) {
        std::fprintf(stderr, "no routes in %s\n", file.c_str());
        std::exit(2);
    }
    return routes;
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

void PrintFigures(const Stats& s, double seconds, const char* prefix) {
    std::string statuses;
    for (const auto& [code, n] : s.statuses) {
        statuses += (statuses.empty() ? "" : ",") + std::to_string(code) + ":" + std::to_string(n);
    }
    const auto& h = s.latency;
    std::printf(
        "%srequests=%llu rps=%.0f p50_ms=%.3f p90_ms=%.3f p99_ms=%.3f max_ms=%.1f "
        "errors=%ld timeouts=%ld non200=%ld s5xx=%ld bad=%ld statuses=%s",
        prefix, static_cast<unsigned long long>(h.Count()),
        seconds > 0 ? static_cast<double>(h.Count()) / seconds : 0, h.PercentileMs(0.5),
        h.PercentileMs(0.9), h.PercentileMs(0.99), h.MaxMs(), s.errors, s.timeouts, s.non200,
        s.s5xx, s.bad, statuses.empty() ? "-" : statuses.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // LOADGEN_SHOW_FAILED=N: the first N failed answers, cut, on the error stream.
    const char* show = std::getenv("LOADGEN_SHOW_FAILED");
    long dumpFailed = show != nullptr ? std::atol(show) : 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--port")
            o.port = std::atoi(v.c_str());
        else if (k == "--path")
            o.path = v;
        else if (k == "--method")
            o.method = v;
        else if (k == "--body")
            o.body = v;
        else if (k == "--expect")
            o.expect = v;
        else if (k == "--routes")
            o.routes = v;
        else if (k == "--connections")
            o.connections = std::atoi(v.c_str());
        else if (k == "--duration")
            o.duration = std::atof(v.c_str());
        else if (k == "--warmup")
            o.warmup = std::atof(v.c_str());
        else if (k == "--timeout")
            o.timeout = std::atof(v.c_str());
        else if (k == "--per-address")
            o.perAddress = std::atoi(v.c_str());
        else if (k == "--first-address")
            nextSource = static_cast<uint32_t>(std::atoi(v.c_str()));
        else if (k == "--requests-per-conn")
            o.requestsPerConn = std::atoi(v.c_str());
        else if (k == "--watch-pid")
            o.watchPid = std::atoi(v.c_str());
        else if (k == "--timeline")
            o.timeline = v;
        else if (k == "--timeline-step")
            o.timelineStep = std::atof(v.c_str());
        else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            return 2;
        }
    }
    const std::vector<Route> routes =
        o.routes.empty()
            ? std::vector<Route>{{"all", 1, Request(o.method, o.path, "", o.body), o.expect}}
            : LoadRoutes(o.routes);
    // Requests take the routes in a fixed cycle where each appears weight times.
    std::vector<size_t> cycle;
    for (size_t r = 0; r < routes.size(); ++r) cycle.insert(cycle.end(), routes[r].weight, r);
    size_t turn = 0;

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
        c.route = cycle[turn++ % cycle.size()];
        c.in.clear();
        c.sent = 0;
        c.start = Clock::now();
    };
    auto flush = [&](Conn& c) {
        const std::string& request = routes[c.route].request;
        while (c.sent < request.size()) {
            ssize_t n =
                ::send(c.fd, request.data() + c.sent, request.size() - c.sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            c.sent += static_cast<size_t>(n);
        }
    };

    const auto begin = Clock::now();
    const double beginEpoch =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const auto measureFrom = begin + std::chrono::duration<double>(o.warmup);
    const auto end = measureFrom + std::chrono::duration<double>(o.duration);
    const auto timeout = std::chrono::duration<double>(o.timeout);
    for (size_t i = 0; i < conns.size(); ++i) arm(i, true);

    std::vector<Stats> stats(routes.size());
    std::vector<std::vector<Slot>> timeline;  // [step][route]
    bench::ProcWatch watch(o.watchPid);
    bool windowOpen = false;
    double clientCpu0 = 0, clientCpu = 0;
    auto openWindow = [&] {
        windowOpen = true;
        clientCpu0 = bench::OwnCpuSeconds();
        if (watch.Enabled()) watch.Start();
    };
    Clock::time_point firstMeasured{}, lastMeasured{};
    auto nextSample = measureFrom;
    auto nextTimeoutScan = begin;

    // One request's outcome: into the figures when it ended in the window (counting only those
    // that also started in it would leave out the last latency's worth of answers), and
    // into the timeline in any case.
    auto record = [&](Conn& c, Clock::time_point t, bool ok, auto&& count) {
        const double ms = std::chrono::duration<double, std::milli>(t - c.start).count();
        if (t >= measureFrom && t <= end) {
            count(stats[c.route], ms);
            if (firstMeasured == Clock::time_point{}) firstMeasured = c.start;
            lastMeasured = t;
        }
        if (o.timeline.empty()) return;
        const auto step =
            static_cast<size_t>(std::chrono::duration<double>(t - begin).count() / o.timelineStep);
        if (timeline.size() <= step) timeline.resize(step + 1, std::vector<Slot>(routes.size()));
        Slot& s = timeline[step][c.route];
        ++(ok ? s.ok : s.failed);
        s.maxMs = std::max(s.maxMs, ms);
    };

    size_t active = conns.size();
    std::vector<epoll_event> events(1024);
    char buf[65536];
    while (active > 0) {
        auto now = Clock::now();
        if (!windowOpen && now >= measureFrom) openWindow();
        if (o.requestsPerConn == 0 && now >= end) break;
        if (windowOpen && watch.Enabled() && now >= nextSample) {
            watch.Sample();
            nextSample = now + std::chrono::milliseconds(100);
        }
        if (o.timeout > 0 && now >= nextTimeoutScan) {
            for (size_t i = 0; i < conns.size(); ++i) {
                Conn& c = conns[i];
                if (c.finished || now - c.start < timeout) continue;
                record(c, now, false, [](Stats& s, double ms) {
                    ++s.timeouts;
                    s.latency.Add(ms);
                });
                arm(i, true);
                flush(c);
            }
            nextTimeoutScan = now + std::chrono::milliseconds(100);
        }
        // Wake for the window's start and the samples even when nothing answers.
        auto wake = std::chrono::milliseconds(100);
        if (!windowOpen) {
            wake = std::min(wake, std::chrono::ceil<std::chrono::milliseconds>(measureFrom - now));
        }
        int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()),
                             static_cast<int>(std::max<long>(0, wake.count())));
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
            if (len == 0) {
                record(c, t, false, [](Stats& s, double) { ++s.errors; });
                arm(i, true);
                flush(c);
                continue;
            }
            const std::string& expect = routes[c.route].expect;
            const bool expected =
                expect.empty() || c.in.find(expect, bodyStart) != std::string::npos;
            if (!(status == 200 && expected) && dumpFailed > 0) {
                --dumpFailed;
                std::fprintf(stderr, "failed answer (%s): %.400s\n", routes[c.route].name.c_str(),
                             c.in.c_str());
            }
            record(c, t, status == 200 && expected, [&](Stats& s, double ms) {
                s.latency.Add(ms);
                if (status != 200) {
                    ++s.non200;
                    if (status >= 500) ++s.s5xx;
                    ++s.statuses[status];
                } else if (!expected) {
                    ++s.bad;
                }
            });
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
    if (!windowOpen) openWindow();
    clientCpu = bench::OwnCpuSeconds() - clientCpu0;
    if (watch.Enabled()) watch.Stop();

    const double seconds = o.requestsPerConn > 0
                               ? std::chrono::duration<double>(lastMeasured - firstMeasured).count()
                               : o.duration;
    Stats total;
    for (size_t r = 0; r < routes.size(); ++r) {
        if (routes.size() > 1) {
            PrintFigures(stats[r], seconds, ("route=" + routes[r].name + " ").c_str());
            std::printf("\n");
        }
        total.Merge(stats[r]);
    }
    PrintFigures(total, seconds, "");
    std::printf(" client_cpu_s=%.3f next_address=%u", clientCpu, nextSource);
    if (watch.Enabled()) {
        std::printf(" server_cpu_s=%.3f peak_rss_kib=%ld peak_threads=%ld", watch.CpuSeconds(),
                    watch.PeakRssKib(), watch.PeakThreads());
    }
    std::printf("\n");

    if (!o.timeline.empty()) {
        FILE* f = std::fopen(o.timeline.c_str(), "w");
        if (!f) {
            std::perror("timeline");
            return 1;
        }
        for (size_t step = 0; step < timeline.size(); ++step) {
            for (size_t r = 0; r < routes.size(); ++r) {
                const Slot& s = timeline[step][r];
                if (s.ok + s.failed == 0) continue;
                std::fprintf(f, "%.3f %s %ld %ld %.1f\n",
                             beginEpoch + static_cast<double>(step) * o.timelineStep,
                             routes[r].name.c_str(), s.ok, s.failed, s.maxMs);
            }
        }
        std::fclose(f);
    }
    return 0;
}
