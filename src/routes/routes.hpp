#pragma once
#include "platform/http/router.hpp"

namespace routes {

// The end users' group under <group>/user, behind the per-client rate limiter.
void SetUserApiGroupRoutes(zv::http::RouterGroup& group);

// The administrators' group under <group>/admin.
void SetAdminApiGroupRoutes(zv::http::RouterGroup& group);

}  // namespace routes
