#pragma once
// The status line and header fields of an answer. Content-Length, Date and Connection are the
// server's own; field names outside the token set are dropped and CR, LF and NUL in values
// become blanks, so no handler can split an answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/context.hpp"

namespace zv::http {

// False for 1xx, 204 and 304, which never carry a body.
bool StatusHasBody(int status);

// Appends the head to out. contentLength is written when the status allows a body.
void AppendResponseHead(std::string& out, const Response& res, bool keepAlive,
                        uint64_t contentLength, std::string_view date);

// "Mon, 02 Jan 2006 15:04:05 GMT" of the current second, formatted once a second per thread.
const std::string& CurrentHttpDate();

}  // namespace zv::http
