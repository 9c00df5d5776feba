/*
 * Builds the settings page as Markdown: a fixed introduction that ends inside an open table, then
 * one row for each entry of Settings(). SettingsPage joins the parts, ShownDefault picks the text
 * of the default column, and Cell keeps free text from breaking the row. The introduction is
 * written by hand, so its statements about forms, exit status and exempt names must be kept in
 * step with the code they describe.
 */
#include "configuration/settings_page.hpp"

#include <string_view>

#include "configuration/deployment.hpp"

namespace configuration {
namespace {

// A raw string, printed as it stands. It must end with the newline right after the last row: a
// blank line there would end the table before the generated rows.
constexpr std::string_view kIntroduction = R"(# Settings

<!-- Printed by build/zv_settings_doc from the list in src/configuration/deployment.cpp:
     edit that list, then build/zv_settings_doc > docs/settings.md -->

config.yaml (`config/config.yaml`, or the file named by `APP_CONFIG`) holds the deployment's
port (`zv_app.port`), the `database` and `redis` connections and the back-office path
(`admin.path`, default `/admin`). `ROUTER_MODE=release` hides failure texts in server errors.
Everything else the deployment may set is an environment variable, read once at start. Each
is declared in one entry of the list in `src/configuration/deployment.cpp` (variable, field,
default, form, meaning), from which this page is printed.

Unset or empty takes the default. A value not of its form refuses the start before anything
else: each such variable is named on standard error with the form it takes, and the exit status
is 78 (`EX_CONFIG`). Numbers are whole decimals (no sign, no leading zero) within a stated range;
switches take `1`/`0`, `true`/`false`, `yes`/`no`, `on`/`off` in any letter case. A `ZV_`
variable that is no setting gets a warning on standard error naming it (and the setting it is
nearest to), except the names of the scripts, tests and benchmarks around the server
(`ZV_TEST_*`, `ZV_SERVE_*`, `ZV_CLUSTER_*`, `ZV_BENCH_*`, `ZV_SANITIZED*`, `ZV_BINARY`,
`ZV_SOURCE_DIR`, `ZV_CHROMIUM`, `ZV_BROWSER_PARAMS`, `ZV_SCREENSHOT_DIR`).

| Variable | Default | Takes | Meaning |
|---|---|---|---|
| `APP_CONFIG` | `config/config.yaml` | a path | the config.yaml to read (the installer always writes `config/config.yaml`) |
| `ROUTER_MODE` | empty | `release` or anything else | `release`: release mode of the router |
)";

// A table cell stays one cell: GitHub's tables split on every "|", in code spans too.
std::string Cell(std::string_view text) {
    // "a|b" becomes "a\|b", and a newline becomes a blank because a table row has to stay on one
    // line.
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out;
}

// A default written for display wins over the real one; without either the cell reads "empty", so
// it is never blank.
std::string ShownDefault(const Setting<Deployment>& s) {
    if (!s.shownDefault.empty()) return s.shownDefault;
    if (s.defaultText.empty()) return "empty";
    return "`" + s.defaultText + "`";
}

}  // namespace

std::string SettingsPage() {
    std::string page(kIntroduction);
    for (const auto& s : Settings()) {
        // The name goes in without Cell, so a setting's name must not contain "|".
        page += "| `" + std::string(s.name) + "` | " + Cell(ShownDefault(s)) + " | " +
                Cell(s.form) + " | " + Cell(s.help) + " |\n";
    }
    return page;
}

}  // namespace configuration
