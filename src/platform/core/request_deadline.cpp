#include "platform/core/request_deadline.hpp"

#include <algorithm>

namespace zv::core {
namespace {

thread_local RequestDeadline::Clock::time_point requestUntil =
    RequestDeadline::Clock::time_point::max();

}  // namespace

RequestDeadline::RequestDeadline(Clock::time_point until) : saved_(requestUntil) {
    requestUntil = std::min(until, saved_);
}

RequestDeadline::RequestDeadline(Lift) : saved_(requestUntil) {
    requestUntil = Clock::time_point::max();
}

RequestDeadline::~RequestDeadline() {
    requestUntil = saved_;
}

std::chrono::milliseconds RequestDeadline::Cap(std::chrono::milliseconds bound) {
    if (bound.count() <= 0 || requestUntil == Clock::time_point::max()) return bound;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(requestUntil - Clock::now());
    return std::clamp(left, std::chrono::milliseconds(0), bound);
}

}  // namespace zv::core
