#pragma once
// Whether this instance can take traffic: installed, its database and Redis answering, and not
// draining.
#include <string>
#include <vector>

namespace common::healthService {

// What stands in the way; empty when ready. Names: "draining", "not installed", "mariadb",
// "redis".
std::vector<std::string> NotReadyBecause();

}  // namespace common::healthService
