#pragma once
// Slow routes for exercising the server's pools under load; mounted only when
// ZV_HTTP_DIAGNOSTIC_ROUTES=1 (tests and benchmarks), never by default.
#include "platform/http/router.hpp"

namespace common::diagnosticController {

// They answer plain text, not the envelope: they measure the server, they are no API.
// GET ...?ms=N waiting N milliseconds (at most two minutes) on the loop as a request waiting on a
// backend does, or the same counted among the outgoing calls, or holding a CPU thread (503 when
// they are all busy and their queue is full).
zv::http::Endpoint SleepWaiting();
zv::http::Endpoint SleepCallingOut();
zv::http::Endpoint SleepOnCpu();
// POST: the body streamed to a file; tells its size and mode.
zv::http::Endpoint StreamedUpload();
// GET ...?text=T: writes T as an info entry of the application log while the request runs.
zv::http::Endpoint WriteLogEntry();

}  // namespace common::diagnosticController
