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

// Sets one key from a text, as an installation step's values come: texts as they are, integers
// in decimal (0 when the text is no whole number), booleans "true" or anything else for false.
// False when the table has no such key.
bool AssignConfigText(ConfigurationWriter& into, std::string_view section, std::string_view key,
                      const std::string& text);

// The document in key order, nested keys indented by four spaces.
std::string EncodeConfigurationWriter(const ConfigurationWriter& writer);

}  // namespace configuration
