#pragma once
// config/config.yaml as the installer writes it: read, created from the template, updated one
// section at a time by a single background worker, always with owner-only permissions.
#include <map>
#include <string>

#include "configuration/config_writer.hpp"
#include "platform/core/result.hpp"

namespace common::installService {

inline constexpr const char* kConfigFile = "config/config.yaml";

zv::Status readConfigFile(const std::string& path, configuration::ConfigurationWriter& into);
zv::Status writeConfigFile(const std::string& path, const configuration::ConfigurationWriter& w);
zv::Status createConfigFile(const std::string& path);

// The record a new config.yaml starts from.
configuration::ConfigurationWriter TemplateConfig();

// Queues an update of one section ("zv_app", "database" or "redis") with values given as texts;
// updates run one at a time in the order queued. A file that cannot be created, read or written
// ends the process with status 1.
void updateConfig(const std::string& section, std::map<std::string, std::string> values);

}  // namespace common::installService
