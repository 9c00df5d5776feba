#pragma once

namespace global {

// Release mode of the router: no debug output of its own, no request headers in failure
// reports. Set once at start.
void SetRouterRelease(bool release);
bool RouterRelease();

// ROUTER_MODE=release in the environment at start.
bool RouterModeEnvRelease();

}  // namespace global
