#pragma once
// The HTTP server's options as the settings give them: each setting of the list that serves an
// option fills it (deployment.cpp), and the trusted proxies are parsed once here.
#include "configuration/deployment.hpp"
#include "platform/http/server.hpp"

namespace configuration {

// Every option a setting names; the port and the error reporter are the caller's.
zv::http::ServerOptions ServerOptionsOf(const Deployment& env);

}  // namespace configuration
