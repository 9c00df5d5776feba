#pragma once
// Request IDs: generated ones, and the test for one a proxy may hand on.
#include <string>
#include <string_view>

namespace zv::http {

// 16 hexadecimal digits from a per-thread generator.
std::string NewRequestId();

// 1 to 64 of letters, digits, '-', '_' and '.'.
bool PlainRequestId(std::string_view id);

}  // namespace zv::http
