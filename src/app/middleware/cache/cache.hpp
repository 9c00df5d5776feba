#pragma once
#include "platform/http/context.hpp"

namespace cache {

// Lets browsers keep static files for three days.
zv::http::Handler CacheControlMiddleware();

// For a file whose address never changes (the loader other sites include): an hour, so a new
// version reaches every page that includes it within that.
zv::http::Handler FixedAddressCache();

}  // namespace cache
