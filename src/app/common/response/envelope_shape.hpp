#pragma once
// The envelope's shape for the API's description: what Envelope writes, key by key.
#include <cstdint>
#include <string>

#include "platform/http/route_doc.hpp"
#include "platform/json/shape.hpp"

namespace response {

// code, data, msg, exec_time (whole milliseconds the request took).
zv::json::Shape EnvelopeShape(zv::json::Shape code, zv::json::Shape data, zv::json::Shape msg);

// An HTTP 200 answer of a failure: this envelope code, data null, the reason in msg. The name is
// the record's in the description.
zv::http::Answer FailureAnswer(std::string name, int64_t code, std::string description);

// What the recovery answers for a handler that threw: HTTP 500 and envelope code 500.
zv::http::Answer ServerErrorAnswer();

}  // namespace response
