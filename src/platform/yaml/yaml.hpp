#pragma once
// YAML files: reading with keys looked up without regard to case.
#include <optional>
#include <string>
#include <string_view>

#include <yaml-cpp/yaml.h>

#include "platform/core/result.hpp"

namespace zv::yaml {

// Reads and parses a file; the error says whether it is missing, unreadable or not YAML.
Result<YAML::Node> LoadFile(const std::string& path);

// The value of a mapping's key, compared without regard to case; none when absent.
std::optional<YAML::Node> FindKey(const YAML::Node& map, std::string_view key);

// Scalar conversions that accept quoted numbers and the usual boolean words.
Result<int64_t> ToInt(const YAML::Node& node);
Result<bool> ToBool(const YAML::Node& node);
Result<std::string> ToText(const YAML::Node& node);

}  // namespace zv::yaml
