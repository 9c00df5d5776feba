#pragma once
#include "platform/http/context.hpp"

namespace accessLog {

// One line per request on standard output: time, status, latency, client, method, path.
zv::http::Handler AccessLog();

}  // namespace accessLog
