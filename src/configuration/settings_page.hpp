#pragma once
// The settings page of the docs (docs/settings.md), printed from the list of settings so the
// two cannot disagree; zv_settings_doc prints it and a ctest test compares.
#include <string>

namespace configuration {

std::string SettingsPage();

}  // namespace configuration
