/*
 * Sets Cache-Control before the next handler runs, on every request or on listed paths only.
 */
#include "app/middleware/cache/cache.hpp"

#include <algorithm>

namespace cache {

zv::http::Handler CacheControlMiddleware() {
    return [](zv::http::Context& c) {
        c.Header("Cache-Control", "public, max-age=259200");
        c.Next();
    };
}

zv::http::Handler FixedAddressCache(std::vector<std::string> paths) {
    return [paths = std::move(paths)](zv::http::Context& c) {
        // The whole path must match, case included; a prefix is not enough.
        if (std::find(paths.begin(), paths.end(), c.Path()) != paths.end())
            c.Header("Cache-Control", "public, max-age=3600");
        c.Next();
    };
}

}  // namespace cache
