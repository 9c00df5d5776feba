/*
 * Keeps one end time per fiber, or per thread outside one. Each object saves the value it found
 * and puts it back when destroyed, so nested objects must end in reverse order.
 */
#include "platform/core/request_deadline.hpp"

#include <algorithm>

#include "platform/core/fiber.hpp"

namespace zv::core {
namespace {

// Each request's own: many run on one loop thread, each on its fiber.
const FiberLocal<RequestDeadline::Clock::time_point> requestUntil{
    RequestDeadline::Clock::time_point::max()};

}  // namespace

RequestDeadline::RequestDeadline(Clock::time_point until) : saved_(requestUntil.Get()) {
    requestUntil.Set(std::min(until, saved_));
}

RequestDeadline::RequestDeadline(Lift) : saved_(requestUntil.Get()) {
    requestUntil.Set(Clock::time_point::max());
}

RequestDeadline::~RequestDeadline() {
    requestUntil.Set(saved_);
}

RequestDeadline::Clock::time_point RequestDeadline::Until() {
    return requestUntil.Get();
}

std::chrono::milliseconds RequestDeadline::Cap(std::chrono::milliseconds bound) {
    const auto until = requestUntil.Get();
    if (bound.count() <= 0 || until == Clock::time_point::max()) return bound;
    // Rounded up, so 0.4 ms left counts as 1 ms and not as none.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    // With 250 ms left, a bound of 1000 becomes 250 and one of 100 stays.
    return std::clamp(left, std::chrono::milliseconds(0), bound);
}

}  // namespace zv::core
