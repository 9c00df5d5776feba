#pragma once
// Deadlines of statements, kept without a time-out on every read: a statement registers its
// connection's socket while it runs, and one watcher thread shuts down the socket of any that
// outlives its deadline. The blocked read then fails at once, the statement fails as a lost
// connection does, and the connection is dropped instead of reused.
#include <chrono>
#include <cstdint>

#include "platform/core/request_deadline.hpp"

namespace zv::db {

class StatementWatch {
  public:
    using Clock = std::chrono::steady_clock;

    // Watches socket fd until the guard goes; a zero deadline watches nothing.
    class Guard {
      public:
        Guard(int fd, std::chrono::milliseconds deadline);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        // Ends the watch: true when the watcher shut the socket down (the statement ran out of
        // time; its connection cannot be used again, even if the statement got its answer).
        bool Finish();

      private:
        uint64_t id_ = 0;
    };
};

// The deadline statements of this thread get while it lives, in place of the running request's
// (the installation's migration runs with a longer one than requests do).
class StatementDeadline {
  public:
    explicit StatementDeadline(std::chrono::milliseconds deadline);
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline&) = delete;
    StatementDeadline& operator=(const StatementDeadline&) = delete;
    // The override in force on this thread, or the given default.
    static std::chrono::milliseconds Or(std::chrono::milliseconds fallback);

  private:
    std::chrono::milliseconds saved_;
    zv::core::RequestDeadline lifted_{zv::core::RequestDeadline::Lift{}};
};

}  // namespace zv::db
