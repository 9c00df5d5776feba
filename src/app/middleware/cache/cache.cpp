#include "app/middleware/cache/cache.hpp"

namespace cache {

zv::http::Handler CacheControlMiddleware() {
    return [](zv::http::Context& c) {
        c.Header("Cache-Control", "public, max-age=259200");
        c.Next();
    };
}

zv::http::Handler FixedAddressCache() {
    return [](zv::http::Context& c) {
        c.Header("Cache-Control", "public, max-age=3600");
        c.Next();
    };
}

}  // namespace cache
