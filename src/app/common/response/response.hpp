#pragma once
// The JSON envelope every API answer uses: code, data, msg, exec_time.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/http/context.hpp"
#include "platform/json/raw.hpp"

namespace response {

// data is JSON text written by its producer; null when absent.
void SuccessExpand(zv::http::Context& c, int code, std::string_view msg,
                   const zv::json::Raw& data = {"null"});
void Success(zv::http::Context& c, std::string_view msg, const zv::json::Raw& data = {"null"});
void Fail(zv::http::Context& c, int code, std::string_view msg);
// Only the recovery middleware calls it; failure is null for a failure that is no error object.
void ServerError(zv::http::Context& c, const std::exception* failure);

// The envelope's text, with "<", ">" and "&" inside strings written as \u003c, \u003e, \u0026.
std::string Envelope(int code, std::string_view dataText, std::string_view msg, int64_t execTime);

// Milliseconds since the request's start time, truncated; 0 without a start time.
int64_t ExecTime(const zv::http::Context& c);

}  // namespace response
