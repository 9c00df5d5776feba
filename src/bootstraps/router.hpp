#pragma once
#include <memory>

#include "platform/http/router.hpp"

namespace bootstraps {

// Builds the router: reads config.yaml, installs the engine-wide chain, mounts the static sites
// and the routes of every condition, and runs the automatic installation when configured.
// Throws when a route cannot be registered or the automatic installation fails.
std::shared_ptr<zv::http::Router> setupRouter();

// "/" followed by the back-office path with every "/" removed ("/my/panel/" gives "/mypanel").
std::string BackOfficeRoute(const std::string& path);

}  // namespace bootstraps
