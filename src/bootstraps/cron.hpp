#pragma once
#include <memory>

#include "platform/cron/scheduler.hpp"

namespace bootstraps {

// Creates the scheduler and starts it; no job is registered.
std::shared_ptr<zv::cron::Scheduler> InitializeCron();

}  // namespace bootstraps
