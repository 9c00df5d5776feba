#include "platform/http/server.hpp"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>

#include <sys/resource.h>
#include <sys/socket.h>

#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/cpu_pool.hpp"
#include "platform/core/fiber.hpp"
#include "platform/core/thread_name.hpp"
#include "platform/http/server_core.hpp"
#include "platform/http/temporary_file.hpp"
#include "platform/net/http_client.hpp"

namespace zv::http {

namespace asio = boost::asio;
using detail::Clock;
using detail::Core;
using detail::Loop;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr size_t kFileReaders = 2;
// How long the loops may take to finish what they owe once serving has ended.
constexpr auto kWindDownBound = 5s;
// Descriptors kept free for everything but client connections (pools, files, logs).
constexpr size_t kReservedDescriptors = 256;

std::vector<std::unique_ptr<Loop>> MakeLoops(size_t n) {
    std::vector<std::unique_ptr<Loop>> out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(std::make_unique<Loop>());
        out.back()->index = i;
    }
    return out;
}

// The soft descriptor limit raised to the hard one; the limit in force.
size_t RaiseDescriptorLimit() {
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return 1024;
    if (rl.rlim_cur < rl.rlim_max) {
        rlimit raised = rl;
        raised.rlim_cur = rl.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
    }
    return rl.rlim_cur == RLIM_INFINITY ? size_t{1} << 20 : static_cast<size_t>(rl.rlim_cur);
}

bool OutOfResources(const boost::system::error_code& ec) {
    return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
           ec == asio::error::no_memory || ec.value() == ENFILE;
}

// Connections beyond the cap get a short refusal and are closed at once.
void RefuseOverCap(tcp::socket& socket) {
    static constexpr std::string_view kBusy =
        "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\n"
        "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 23\r\n"
        "Connection: close\r\n\r\n503 Service Unavailable";
    (void)::send(socket.native_handle(), kBusy.data(), kBusy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    boost::system::error_code ec;
    socket.shutdown(tcp::socket::shutdown_send, ec);
    socket.close(ec);
}

}  // namespace

detail::Core::Core(ServerOptions o, std::shared_ptr<Router> r)
    : options(std::move(o)),
      router(std::move(r)),
      loops(MakeLoops(options.ioThreads)),
      handlers(options.queueLength),
      fileReaders(kFileReaders, options.maxConnections, "zv-file-reader"),
      cpu(options.cpuThreads, options.cpuQueueLength, "zv-cpu"),
      outgoing(options.outgoingCalls) {}

struct Server::Impl {
    Impl(ServerOptions o, std::shared_ptr<Router> r)
        : core(std::move(o), std::move(r)),
          acceptor(core.loops.front()->io),
          acceptRetry(core.loops.front()->io),
          drainWatch(core.loops.front()->io) {}

    Core core;
    tcp::acceptor acceptor;
    asio::steady_timer acceptRetry;
    asio::steady_timer drainWatch;
    Clock::time_point drainEnd;
    std::chrono::milliseconds backoff{0};
    size_t nextLoop = 0;
    size_t maxConnections = 0;
    bool listening = false;
    std::atomic<bool> windingDown{false};  // no sweep is armed, no new connection started
    zv::net::LentLoops* lent = nullptr;    // while serving

    std::mutex stopMu;
    std::condition_variable stopCv;
    bool stopRequested = false;
    size_t loopsRunning = 0;

    Loop& NextLoop() { return *core.loops[nextLoop++ % core.loops.size()]; }
    Status Listen();
    void Accept();
    void Admit(tcp::socket socket, Loop& loop);
    void OnAcceptError(const boost::system::error_code& ec);
    void ArmSweep(Loop& loop);
    void StopAccepting();
    void WatchDrain();
    void RequestStop();
    void WaitForStop();
    void Quiesce(Loop& loop);
    void WindDown();
};

void Server::Impl::Admit(tcp::socket socket, Loop& loop) {
    if (core.open.load(std::memory_order_relaxed) >= maxConnections) {
        core.refusals->connectionCap.fetch_add(1, std::memory_order_relaxed);
        return RefuseOverCap(socket);
    }
    core.open.fetch_add(1, std::memory_order_relaxed);
    boost::system::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    asio::post(loop.io, [this, &loop, s = std::move(socket)]() mutable {
        if (windingDown.load()) {  // the loop has closed its connections already
            core.open.fetch_sub(1, std::memory_order_relaxed);
            return;
        }
        detail::StartConnection(core, loop, std::move(s));
    });
}

// Accepts every connection that is waiting before arming the next accept: re-arming after each
// one leaves bursts of new connections queued for seconds.
void Server::Impl::Accept() {
    Loop& first = NextLoop();
    acceptor.async_accept(first.io, [this, &first](boost::system::error_code ec, tcp::socket s) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (ec) return OnAcceptError(ec);
        Admit(std::move(s), first);
        for (;;) {
            Loop& loop = NextLoop();
            tcp::socket next(loop.io);
            boost::system::error_code e;
            acceptor.accept(next, e);
            if (e == asio::error::would_block || e == asio::error::try_again) break;
            if (e) return OnAcceptError(e);
            Admit(std::move(next), loop);
        }
        backoff = 0ms;
        Accept();
    });
}

// Out of descriptors or memory: the waiting connection stays queued and the listener stays
// readable, so accepting again at once would spin. Wait, doubling up to a second, and report
// the trouble once.
void Server::Impl::OnAcceptError(const boost::system::error_code& ec) {
    if (!OutOfResources(ec)) return Accept();  // the client gave up before it was taken
    if (backoff == 0ms && core.options.onError) {
        core.options.onError("接受新连接失败，稍后重试：" + ec.message());
    }
    backoff = std::min<std::chrono::milliseconds>(std::max(backoff * 2, 10ms), 1000ms);
    acceptRetry.expires_after(backoff);
    acceptRetry.async_wait([this](boost::system::error_code e) {
        if (!e && acceptor.is_open()) Accept();
    });
}

void Server::Impl::ArmSweep(Loop& loop) {
    if (windingDown.load()) return;
    loop.sweep.expires_after(500ms);
    loop.sweep.async_wait([this, &loop](boost::system::error_code ec) {
        if (ec) return;
        detail::SweepConnections(loop, Clock::now(), core.draining.load());
        ArmSweep(loop);
    });
}

void Server::Impl::StopAccepting() {
    boost::system::error_code ec;
    acceptor.close(ec);
    acceptRetry.cancel();
}

// Until every connection has gone or the bound has passed.
void Server::Impl::WatchDrain() {
    if (core.open.load() == 0 || Clock::now() >= drainEnd) return RequestStop();
    drainWatch.expires_after(20ms);
    drainWatch.async_wait([this](boost::system::error_code ec) {
        if (!ec) WatchDrain();
    });
}

void Server::Impl::RequestStop() {
    {
        std::lock_guard lk(stopMu);
        stopRequested = true;
    }
    stopCv.notify_all();
}

void Server::Impl::WaitForStop() {
    std::unique_lock lk(stopMu);
    stopCv.wait(lk, [this] { return stopRequested; });
}

// On the loop: its connections close and its outgoing calls and waits fail at once, so that
// every handler still owed runs now and nothing is left holding the loop's sockets.
void Server::Impl::Quiesce(Loop& loop) {
    loop.sweep.cancel();
    if (&loop == core.loops.front().get()) {
        StopAccepting();
        drainWatch.cancel();
    }
    detail::CloseConnections(loop);
    lent->Stop(loop.index);
    zv::core::EndSleeps();
}

// The orderly end: the loops keep running until what they owe is done (requests in progress
// answered into closed connections, cancelled calls ended), then run out of work. Whatever holds
// a socket or a timer of a loop is gone before the loops themselves.
void Server::Impl::WindDown() {
    windingDown.store(true);
    for (auto& loop : core.loops) asio::post(loop->io, [this, l = loop.get()] { Quiesce(*l); });
    core.cpu.Stop();
    core.fileReaders.Stop();
}

Server::Server(ServerOptions options, std::shared_ptr<Router> router) {
    if (options.ioThreads == 0)
        options.ioThreads = std::max(1u, std::thread::hardware_concurrency());
    if (options.cpuThreads == 0)
        options.cpuThreads = std::max(1u, std::thread::hardware_concurrency());
    if (options.outgoingCalls == 0) options.outgoingCalls = 1;
    impl_ = std::make_unique<Impl>(std::move(options), std::move(router));
    zv::core::UseCpuPool(impl_->core.cpu);
}

Server::~Server() {
    Shutdown();
    zv::core::DropCpuPool(impl_->core.cpu);
}

Status Server::Impl::Listen() {
    const auto& options = core.options;
    const std::string address = options.listenAddress + ":" + std::to_string(options.port);
    auto fail = [&](const char* op, const boost::system::error_code& ec) {
        std::string text = ec.message();
        if (!text.empty()) text[0] = static_cast<char>(std::tolower(text[0]));
        boost::system::error_code ignored;
        acceptor.close(ignored);
        return Status(Error("listen tcp " + address + ": " + op + ": " + text));
    };
    const size_t descriptors = RaiseDescriptorLimit();
    const size_t reserved = kReservedDescriptors + options.outgoingCalls;
    const size_t room = descriptors > reserved ? descriptors - reserved : 0;
    maxConnections = std::min(options.maxConnections, std::max(room, descriptors / 2));
    RemoveStaleTemporaryFiles(options.temporaryDir);

    boost::system::error_code ec;
    auto port = static_cast<unsigned short>(options.port);
    tcp::endpoint endpoint(tcp::v6(), port);
    if (!options.listenAddress.empty()) {
        auto ip = asio::ip::make_address(options.listenAddress, ec);
        if (ec) return fail("address", ec);
        endpoint = tcp::endpoint(ip, port);
        acceptor.open(endpoint.protocol(), ec);
        if (ec) return fail("socket", ec);
    } else if (acceptor.open(endpoint.protocol(), ec); !ec) {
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
    listening = true;
    return {};
}

Status Server::Listen() {
    return impl_->Listen();
}

Status Server::ListenAndServe() {
    if (!impl_->listening) {
        if (auto err = impl_->Listen(); !err.ok()) return err;
    }
    impl_->Accept();
    auto& loops = impl_->core.loops;
    // Outgoing calls wait on these loops too, beside the connections of the requests that make
    // them. The loan ends (its kept connections closed) before the loops.
    std::vector<asio::io_context*> ios;
    for (auto& loop : loops) ios.push_back(&loop->io);
    zv::net::LentLoops lent(ios);
    impl_->lent = &lent;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    for (auto& loop : loops) {
        guards.push_back(asio::make_work_guard(loop->io));
        asio::post(loop->io, [this, l = loop.get()] { impl_->ArmSweep(*l); });
    }
    impl_->loopsRunning = loops.size();
    std::vector<std::thread> threads;
    for (auto& loop : loops) {
        threads.emplace_back([this, loop = loop.get()] {
            zv::core::NameThisThread("zv-io");
            zv::net::SetThreadLoop(loop->index);
            loop->io.run();
            std::lock_guard lk(impl_->stopMu);
            if (--impl_->loopsRunning == 0) impl_->stopCv.notify_all();
        });
    }
    impl_->WaitForStop();
    impl_->WindDown();
    guards.clear();  // each loop ends once it has nothing left to do
    {
        std::unique_lock lk(impl_->stopMu);
        if (!impl_->stopCv.wait_for(lk, kWindDownBound,
                                    [this] { return impl_->loopsRunning == 0; })) {
            // Something outlived its cancellation; what is left goes with the loops.
            for (auto& loop : loops) loop->io.stop();
        }
    }
    for (auto& t : threads) t.join();
    impl_->lent = nullptr;
    return {};
}

void Server::Shutdown() {
    impl_->RequestStop();
}

std::shared_ptr<const FrameRefusals> Server::Refusals() const {
    return impl_->core.refusals;
}

void Server::Drain(std::chrono::milliseconds bound) {
    impl_->core.draining.store(true);
    asio::post(impl_->core.loops.front()->io, [this, bound] {
        impl_->StopAccepting();
        impl_->drainEnd = Clock::now() + bound;
        impl_->WatchDrain();
    });
    for (auto& loop : impl_->core.loops)
        asio::post(loop->io, [l = loop.get()] { detail::CloseIdleConnections(*l); });
}

}  // namespace zv::http
