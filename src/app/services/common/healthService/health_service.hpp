#pragma once
// Whether this instance can take traffic: installed, its database and Redis answering, and not
// draining.
#include <functional>
#include <string>
#include <vector>

namespace common::healthService {

// Calls answer once with what stands in the way, empty when ready: at once, or from the thread
// that pings the backends. Names: "draining", "not installed", "mariadb", "redis". The backends
// are pinged at most once at a time, and a result is reused for a second after its ping began,
// so probes, however many, cost the backends a ping or two a second.
void NotReadyBecause(const std::function<void(const std::vector<std::string>&)>& answer);

// "host:port" of the Redis master found through the Sentinels; empty without them, before the
// installation, or while they have named none yet.
std::string RedisMaster();

// host:port of the database node the latest ping reached, when the database has several nodes;
// empty otherwise.
std::string DatabaseNode();

}  // namespace common::healthService
