#pragma once
// The process's own figures: resident memory, open descriptors, threads and start time.
#include "platform/metrics/metrics.hpp"

namespace zv::metrics {

void CollectProcess(Registry& registry);

}  // namespace zv::metrics
