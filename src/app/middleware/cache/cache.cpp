#include "app/middleware/cache/cache.hpp"

namespace cache {

zv::http::Handler CacheControlMiddleware() {
    return [](zv::http::Context& c) {
        c.Header("Cache-Control", "public, max-age=259200");
        c.Next();
    };
}

}  // namespace cache
