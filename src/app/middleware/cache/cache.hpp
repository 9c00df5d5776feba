#pragma once
#include "platform/http/context.hpp"

namespace cache {

// Lets browsers keep static files for three days.
zv::http::Handler CacheControlMiddleware();

}  // namespace cache
