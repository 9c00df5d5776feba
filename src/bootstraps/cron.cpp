/*
 * Creates a cron scheduler, starts it and hands it to the caller.
 */
#include "bootstraps/cron.hpp"

namespace bootstraps {

std::shared_ptr<zv::cron::Scheduler> InitializeCron() {
    auto scheduler = std::make_shared<zv::cron::Scheduler>();
    scheduler->Start();
    return scheduler;
}

}  // namespace bootstraps
