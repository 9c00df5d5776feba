#pragma once
// The keys of config.yaml in the order the installer writes them; one table drives reading
// and writing.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "configuration/config_writer.hpp"

namespace configuration {

using ConfigField = std::variant<std::string*, int64_t*, bool*>;

struct ConfigKey {
    std::string_view section;
    std::string_view key;
    ConfigField (*field)(ConfigurationWriter&);
};

const std::vector<ConfigKey>& ConfigKeys();

// Takes every known key of the document (section and key names in any letter case) into the
// record; keys that are absent leave the record's value. Values that do not convert are
// skipped and their failure texts returned.
std::vector<std::string> DecodeConfigurationWriter(const YAML::Node& root,
                                                   ConfigurationWriter& into);

// The document in key order, nested keys indented by four spaces.
std::string EncodeConfigurationWriter(const ConfigurationWriter& writer);

}  // namespace configuration
