#pragma once
// Reading and checking the deployment settings (the list in deployment.cpp) at start.
#include <functional>
#include <string>
#include <vector>

#include "configuration/deployment.hpp"

namespace configuration {

struct SettingsReading {
    Deployment values;
    std::vector<std::string> refusals;  // "<variable>: ... it takes <form>", one per refused value
};

// Reads every setting through lookup (getenv for the process): an unset or empty variable takes
// its default; a value not of its setting's form is refused. Refusals never quote the value,
// which may be a secret.
SettingsReading ReadSettings(const std::function<const char*(const char*)>& lookup);

// A warning for each ZV_ name among names that is not a setting, with the setting it is
// nearest to when one is close. Names the scripts, tests and benchmarks around the server use
// (ZV_TEST_*, ZV_SERVE_*, ZV_CLUSTER_*, ZV_BENCH_*, ZV_SANITIZED*, ZV_BINARY, ZV_SOURCE_DIR,
// ZV_CHROMIUM, ZV_BROWSER_PARAMS, ZV_SCREENSHOT_DIR) pass without one.
std::vector<std::string> UnknownSettings(const std::vector<std::string>& names);

// Checks the process environment before anything reads it: each refusal and warning goes to
// standard error. False when a value was refused: the process must not start.
bool CheckSettings();

}  // namespace configuration
