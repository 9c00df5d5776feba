#pragma once
#include <string>

#include "platform/http/context.hpp"

namespace recovery {

// Catches unexpected failures of the rest of the chain, reports them into the application log
// and answers with the server error.
zv::http::Handler CustomRecovery();

// The request line and headers as a report shows them, Authorization masked.
std::string RequestDump(const zv::http::Context& c);

}  // namespace recovery
