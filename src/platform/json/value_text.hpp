#pragma once
// The default text form of a generic JSON value, as replies and diagnostic lines show it.
#include <string>

#include <nlohmann/json.hpp>

namespace zv::json {

// Text as it is; numbers in their shortest round-trip form (scientific below 1e-4 and from
// 1e6 on); booleans; lists "[a b]"; objects "map[k:v]" in byte order of names; null "<nil>".
std::string FormatValue(const nlohmann::json& value);

// One double in the same shortest form.
std::string FormatNumber(double value);

}  // namespace zv::json
