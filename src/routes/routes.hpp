#pragma once
#include "platform/http/router.hpp"

namespace routes {

// The end users' group under <group>/user, behind the per-client rate limiter.
void SetUserApiGroupRoutes(zv::http::RouterGroup& group);

// The administrators' group under <group>/admin.
void SetAdminApiGroupRoutes(zv::http::RouterGroup& group);

// Mounts both groups under <ingress>/api, the users' first.
void MountApiGroups(zv::http::Router& router, const std::string& ingressPath);

}  // namespace routes
