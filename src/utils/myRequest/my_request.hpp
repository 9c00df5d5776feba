#pragma once
// Fetches a remote address for a custom API and returns the raw answer body.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/result.hpp"
#include "platform/log/logger.hpp"

namespace myRequest {

struct FetchLimits {
    std::chrono::milliseconds timeout;
    int64_t maxBytes;
};

// Where failures of calls are written (the application log), given once at start.
void UseLog(std::shared_ptr<zv::log::Logger> log);

// The deployment's bounds (ZV_FETCH_TIMEOUT_SECONDS, ZV_FETCH_MAX_BYTES).
FetchLimits DefaultLimits();

// GET url; when both are non-empty, `authorization` names a header (sent in canonical form)
// carrying `token`. Any HTTP status is success; the error texts are meant for the chat. On a
// fiber the call parks it, holding no thread while it waits.
zv::Result<std::string> ZvGetJsonByte(const std::string& url, const std::string& authorization,
                                      const std::string& token);
zv::Result<std::string> ZvGetJsonByte(const std::string& url, const std::string& authorization,
                                      const std::string& token, FetchLimits limits);

struct RemoteAnswer {
    long status = 0;  // the final HTTP status
    std::string body;
    std::shared_ptr<const void> space;  // the body's room among the answers held, while it lives
};
// The same call, keeping the answer's status (the back office's live test shows it).
zv::Result<RemoteAnswer> ZvGetJson(const std::string& url, const std::string& authorization,
                                   const std::string& token, FetchLimits limits);

}  // namespace myRequest
