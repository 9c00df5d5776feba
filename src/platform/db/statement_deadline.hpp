#pragma once
// The deadline statements get in a scope, in place of the running request's (the installation's
// migration runs with a longer one than requests do).
#include <chrono>

#include "platform/core/request_deadline.hpp"

namespace zv::db {

class StatementDeadline {
  public:
    explicit StatementDeadline(std::chrono::milliseconds deadline);
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline&) = delete;
    StatementDeadline& operator=(const StatementDeadline&) = delete;
    // The override in force on this fiber or thread, or the given default.
    static std::chrono::milliseconds Or(std::chrono::milliseconds fallback);

  private:
    std::chrono::milliseconds saved_;
    zv::core::RequestDeadline lifted_{zv::core::RequestDeadline::Lift{}};
};

}  // namespace zv::db
