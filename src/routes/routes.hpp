#pragma once
#include "platform/http/router.hpp"

namespace routes {

// What answers in every condition under the ingress path: the application info and the
// installation wizard's steps; with diagnostics, the slow routes tests and benchmarks use.
void SetIngressRoutes(zv::http::RouterGroup& group, bool diagnostics);

// The end users' group under <group>/user, behind the per-client rate limiter.
void SetUserApiGroupRoutes(zv::http::RouterGroup& group);

// The administrators' group under <group>/admin.
void SetAdminApiGroupRoutes(zv::http::RouterGroup& group);

// Mounts both groups under <ingress>/api, the users' first.
void MountApiGroups(zv::http::Router& router, const std::string& ingressPath);

}  // namespace routes
