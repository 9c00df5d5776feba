#pragma once
#include <chrono>

#include "platform/http/context.hpp"

namespace execTime {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
inline constexpr const char* kStartTimeKey = "startTime";

// Stores the request's start time; the answer functions report the time elapsed since.
zv::http::Handler ExecTime();

}  // namespace execTime
