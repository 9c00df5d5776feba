// Prints the settings page of the docs (docs/settings.md) from the list of settings; the server
// itself takes no command-line arguments.
#include <cstdio>

#include "configuration/settings_page.hpp"

int main() {
    const std::string page = configuration::SettingsPage();
    return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() ? 0 : 1;
}
