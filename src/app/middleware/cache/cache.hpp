#pragma once
#include <string>
#include <vector>

#include "platform/http/context.hpp"

namespace cache {

// Lets browsers keep static files for three days.
zv::http::Handler CacheControlMiddleware();

// For the files among `paths` (request paths), whose addresses never change (the loader other
// sites include, its preview page): an hour, so a new version reaches every page that includes
// them within that. Other requests keep what earlier middleware set.
zv::http::Handler FixedAddressCache(std::vector<std::string> paths);

}  // namespace cache
