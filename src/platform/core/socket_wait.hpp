#pragma once
// Waiting for a socket that a client library reads and writes itself (MariaDB's, Redis's). On a
// fiber the socket is watched by the fiber's loop (registered once per loop, not per wait) and the
// fiber parks; outside a fiber the thread polls.
#include <chrono>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace zv::core {

class SocketWait {
  public:
    using Clock = std::chrono::steady_clock;
    enum Ready { kTimedOut = 0, kReadable = 1, kWritable = 2 };

    explicit SocketWait(int fd);
    ~SocketWait();  // the socket stays open: its library closes it
    SocketWait(const SocketWait&) = delete;
    SocketWait& operator=(const SocketWait&) = delete;

    int fd() const { return fd_; }
    // The loop that watches the socket now; null when none does.
    boost::asio::io_context* loop() const;
    // Until the socket is readable (read) or writable (write), or until `until`.
    Ready Wait(bool read, bool write, Clock::time_point until);

    struct Watch;  // the socket as one loop watches it

  private:
    int fd_;
    std::unique_ptr<Watch> watch_;
};

}  // namespace zv::core
