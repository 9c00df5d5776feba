/*
 * Keeps the router's release switch in one atomic flag, which starts from the environment on first
 * use and then holds the last value set.
 */
#include "global/router_mode.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace global {
namespace {
std::atomic<bool>& Flag() {
    static std::atomic<bool> flag{RouterModeEnvRelease()};
    return flag;
}
}  // namespace

bool RouterModeEnvRelease() {
    // Read once and kept; the match is exact, so "Release" does not count.
    static const bool release = [] {
        const char* v = std::getenv("ROUTER_MODE");
        return v != nullptr && std::strcmp(v, "release") == 0;
    }();
    return release;
}

void SetRouterRelease(bool release) { Flag().store(release); }
bool RouterRelease() { return Flag().load(); }

}  // namespace global
