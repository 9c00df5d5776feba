#pragma once
// Fetches a remote address for a custom API and returns the raw answer body.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/core/result.hpp"

namespace myRequest {

struct FetchLimits {
    std::chrono::milliseconds timeout;
    int64_t maxBytes;
};

// The deployment's bounds (ZV_FETCH_TIMEOUT_SECONDS, ZV_FETCH_MAX_BYTES).
FetchLimits DefaultLimits();

// GET url; when both are non-empty, `authorization` names a header (sent in canonical form)
// carrying `token`. Any HTTP status is success; the error texts are meant for the chat.
zv::Result<std::string> ZvGetJsonByte(const std::string& url, const std::string& authorization,
                                      const std::string& token);
zv::Result<std::string> ZvGetJsonByte(const std::string& url, const std::string& authorization,
                                      const std::string& token, const FetchLimits& limits);

struct RemoteAnswer {
    long status = 0;  // the final HTTP status
    std::string body;
};
// The same call, keeping the answer's status (the back office's live test shows it).
zv::Result<RemoteAnswer> ZvGetJson(const std::string& url, const std::string& authorization,
                                   const std::string& token, const FetchLimits& limits);

}  // namespace myRequest
