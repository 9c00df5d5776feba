#pragma once
#include <string>

#include "platform/http/context.hpp"

namespace recovery {

// Catches unexpected failures of the rest of the chain, reports them into the application log
// and answers with the server error.
zv::http::Handler CustomRecovery();

// The request line and headers as a report shows them, Authorization masked (the header and
// the query parameter).
std::string RequestDump(const zv::http::Context& c);

// The request target with the value of every query parameter Authorization written as "*".
std::string MaskedTarget(const std::string& target);

}  // namespace recovery
