#pragma once
// The time by which the backend calls of the running request must end. A request whose first
// statements were slow leaves its later statements and commands only what is left, so a frozen
// backend costs it one deadline in all, not one per call.
#include <chrono>

namespace zv::core {

class RequestDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    // In force on this thread while it lives; within another, the sooner of the two.
    explicit RequestDeadline(Clock::time_point until);
    // No bound while it lives, for work that sets longer deadlines of its own.
    struct Lift {};
    explicit RequestDeadline(Lift);
    ~RequestDeadline();
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;

    // A call's own bound cut to what is left of the request's time: zero once it has passed.
    // A bound of zero (none) stays zero, and without a request in force the bound is unchanged.
    static std::chrono::milliseconds Cap(std::chrono::milliseconds bound);
    // The request's own end; time_point::max() without one.
    static Clock::time_point Until();

  private:
    Clock::time_point saved_;
};

}  // namespace zv::core
