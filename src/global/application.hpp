#pragma once
// The one process-wide application context.
#include <atomic>
#include <memory>
#include <string>

#include "configuration/config_writer.hpp"
#include "configuration/configuration.hpp"
#include "platform/core/published.hpp"
#include "platform/log/logger.hpp"

namespace zv::db {
class Database;
}
namespace zv::redis {
class Client;
}
namespace zv::http {
class Router;
}
namespace zv::cron {
class Scheduler;
}
namespace storage {
class Storage;
}

namespace global {

struct Application {
    configuration::Configuration Config;
    zv::Published<configuration::ConfigurationWriter> ConfigWriter;
    std::shared_ptr<zv::log::Logger> Log = std::make_shared<zv::log::Logger>();
    std::atomic<std::shared_ptr<zv::db::Database>> DB;
    std::atomic<std::shared_ptr<zv::redis::Client>> Redis;
    std::atomic<std::shared_ptr<zv::redis::Client>> RateLimiterRedis;
    std::shared_ptr<zv::http::Router> Router;
    std::shared_ptr<zv::cron::Scheduler> Cron;

    // The driver of the default disk, or of a named one. A disk without a driver throws
    // "storage: Unknown disk %q": the request ends through the recovery.
    std::shared_ptr<const storage::Storage> Disk() const;
    std::shared_ptr<const storage::Storage> Disk(const std::string& disk) const;
};

Application& App();

// Shorthand for the application logger.
inline zv::log::Logger& Log() {
    return *App().Log;
}

}  // namespace global
