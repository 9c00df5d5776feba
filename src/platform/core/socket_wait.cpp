#include "platform/core/socket_wait.hpp"

#include <poll.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <algorithm>
#include <cerrno>

#include "platform/core/fiber.hpp"

namespace zv::core {

namespace asio = boost::asio;

struct SocketWait::Watch {
    Watch(asio::io_context& l, int fd) : loop(&l), descriptor(l, fd) {}
    ~Watch() { (void)descriptor.release(); }  // stops watching; never closes
    asio::io_context* loop;
    asio::posix::stream_descriptor descriptor;
};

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
    if (!watch_ || watch_->loop != loop) {
        watch_.reset();
        watch_ = std::make_unique<Watch>(*loop, fd_);
    }
    auto& d = watch_->descriptor;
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
