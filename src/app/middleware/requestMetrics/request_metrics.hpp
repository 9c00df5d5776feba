#pragma once
// Counts every request by route pattern, method and status class, with its latency, and the
// requests in flight. Mounted only when the metrics listener is on.
#include "platform/http/context.hpp"

namespace requestMetrics {

zv::http::Handler RequestMetrics();

}  // namespace requestMetrics
