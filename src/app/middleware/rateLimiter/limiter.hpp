#pragma once
#include <string>

#include "platform/http/context.hpp"
#include "platform/http/route_doc.hpp"

namespace rateLimiter {

// Counts every request per client address in Redis and refuses those over the rate ("600-M")
// with 429. A rate text that does not parse ends the process.
zv::http::Gate Limiter(const std::string& rate);

}  // namespace rateLimiter
