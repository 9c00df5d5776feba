#pragma once
// Liveness and readiness answers for load balancers and orchestrators, outside the envelope.
#include "platform/http/router.hpp"

namespace common::healthController {

zv::http::Endpoint Healthz();  // 200 while the process serves
zv::http::Endpoint Readyz();   // 200 when ready, else 503 naming what failed

}  // namespace common::healthController
