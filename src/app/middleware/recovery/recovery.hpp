#pragma once
#include <memory>
#include <string>

#include "platform/http/context.hpp"
#include "platform/log/rotating_writer.hpp"

namespace recovery {

// Catches unexpected failures of the rest of the chain, reports them through reports (the
// application log's file) and answers with the server error.
zv::http::Handler CustomRecovery(std::shared_ptr<zv::log::RotatingWriter> reports);

// The request line and headers as a report shows them, Authorization masked (the header and
// the query parameter).
std::string RequestDump(const zv::http::Context& c);

// The request target with the value of every query parameter Authorization written as "*".
std::string MaskedTarget(const std::string& target);

}  // namespace recovery
