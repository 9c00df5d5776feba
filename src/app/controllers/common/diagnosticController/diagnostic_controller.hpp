#pragma once
// Slow routes for exercising the server's pools under load; mounted only when
// ZV_HTTP_DIAGNOSTIC_ROUTES=1 (tests and benchmarks), never by default.
#include "platform/http/router.hpp"

namespace diagnosticController {

// GET <group>/diagnostic/sleep?ms=N on the workers, .../sleep_calling_out?ms=N on the
// outgoing-call pool: each holds its thread for N milliseconds (at most two minutes).
// POST <group>/diagnostic/upload streams its body to a file and tells its size and mode.
void Mount(zv::http::RouterGroup& group);

}  // namespace diagnosticController
