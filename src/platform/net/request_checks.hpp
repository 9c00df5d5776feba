#pragma once
// What an outgoing request may carry: header names of token characters, values that cannot
// split the request.
#include <optional>
#include <string>

namespace zv::net {

bool IsTokenChar(unsigned char c);

// The reason a header cannot be sent, or nothing.
std::optional<std::string> CheckHeader(const std::string& name, const std::string& value);

}  // namespace zv::net
