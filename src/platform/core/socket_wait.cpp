#include "platform/core/socket_wait.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>

#include "platform/core/fiber.hpp"

namespace zv::core {

namespace asio = boost::asio;

namespace {

// What a loop watches for SocketWait, kept apart from the loop so that a watch may outlive it:
// a pooled connection can outlive the server's loops, and must then not touch a reactor that is
// gone. The loop's end (its service's shutdown) stops every watch while the reactor still exists.
struct Watches {
    std::mutex mu;
    bool alive = true;
    std::set<SocketWait::Watch*> all;
};

class WatchService : public asio::execution_context::service {
  public:
    using key_type = WatchService;
    static inline asio::execution_context::id id;
    explicit WatchService(asio::execution_context& owner)
        : asio::execution_context::service(owner) {}
    std::shared_ptr<Watches> watches = std::make_shared<Watches>();

  private:
    void shutdown() override;
};

}  // namespace

// The loop watches a duplicate of the library's descriptor, which only the watch closes: the
// library closes its own when a connect fails, and its number may be another socket's by the
// time the watch ends (it would then take that socket out of the loop's set).
struct SocketWait::Watch {
    Watch(asio::io_context& l, int fd)
        : loop(&l), watches(asio::use_service<WatchService>(l).watches) {
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        ownFd = own >= 0;  // out of descriptors: the library's own, as a last resort
        std::lock_guard lock(watches->mu);
        descriptor.emplace(l, ownFd ? own : fd);
        watches->all.insert(this);
    }
    ~Watch() {
        std::lock_guard lock(watches->mu);
        watches->all.erase(this);
        if (watches->alive) Stop();
    }
    // Stops watching; closes only a duplicate.
    void Stop() {
        if (!descriptor) return;
        const int fd = descriptor->release();
        descriptor.reset();
        if (ownFd) ::close(fd);
    }
    asio::io_context* loop;
    std::shared_ptr<Watches> watches;
    std::optional<asio::posix::stream_descriptor> descriptor;
    bool ownFd = false;
};

namespace {

void WatchService::shutdown() {
    std::lock_guard lock(watches->mu);
    watches->alive = false;
    for (auto* w : watches->all) w->Stop();
    watches->all.clear();
}

}  // namespace

SocketWait::SocketWait(int fd) : fd_(fd) {}

SocketWait::~SocketWait() = default;

asio::io_context* SocketWait::loop() const {
    return watch_ ? watch_->loop : nullptr;
}

SocketWait::Ready SocketWait::Wait(bool read, bool write, Clock::time_point until) {
    asio::io_context* loop = FiberLoop();
    if (loop == nullptr) {
        watch_.reset();  // a thread of its own now; a loop may take it again later
        pollfd p{fd_, static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
        while (true) {
            int ms = -1;
            if (until != Clock::time_point::max()) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
                ms = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
            }
            const int n = ::poll(&p, 1, ms);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return kTimedOut;
            // An error or a hang-up is reported as ready: the library's next call finds it.
            if (p.revents & (POLLIN | POLLERR | POLLHUP)) return read ? kReadable : kWritable;
            return kWritable;
        }
    }
    if (!watch_ || watch_->loop != loop || !watch_->descriptor) {  // (its loop may have ended)
        watch_.reset();
        watch_ = std::make_unique<Watch>(*loop, fd_);
    }
    auto& d = *watch_->descriptor;
    const int why = Park(
        [&](const Wake& wake) {
            if (read) {
                d.async_wait(asio::posix::descriptor_base::wait_read,
                             [wake](const boost::system::error_code& ec) {
                                 if (!ec) wake(kReadable);
                             });
            }
            if (write) {
                d.async_wait(asio::posix::descriptor_base::wait_write,
                             [wake](const boost::system::error_code& ec) {
                                 if (!ec) wake(kWritable);
                             });
            }
        },
        until);
    if (why == kTimedOut || (read && write)) {
        boost::system::error_code ignored;
        d.cancel(ignored);  // the other wait ends at once; its wake is spent
    }
    return static_cast<Ready>(why);
}

}  // namespace zv::core
