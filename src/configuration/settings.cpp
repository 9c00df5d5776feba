/*
 * Turns environment variables into typed deployment values and reports what it cannot use.
 * CheckSettings drives it: it collects the names in the environment, prints UnknownSettings'
 * warnings, then has ReadSettings pass each value to its setting's own take function. Both walk
 * the same Settings() list, so a new entry there is read and recognised without a change here.
 * Only refusals decide the result; warnings never stop the start.
 */
#include "configuration/settings.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace configuration {
namespace {

// Matched as prefixes, so "ZV_SANITIZED", which has no trailing underscore, covers the bare name
// as well as longer ones.
constexpr std::string_view kToolPrefixes[] = {"ZV_TEST_", "ZV_SERVE_", "ZV_CLUSTER_", "ZV_BENCH_",
                                              "ZV_SANITIZED"};
constexpr std::string_view kToolNames[] = {"ZV_BINARY", "ZV_SOURCE_DIR", "ZV_CHROMIUM",
                                           "ZV_BROWSER_PARAMS", "ZV_SCREENSHOT_DIR"};

bool ToolName(std::string_view name) {
    return std::any_of(std::begin(kToolPrefixes), std::end(kToolPrefixes),
                       [&](std::string_view p) { return name.starts_with(p); }) ||
           std::find(std::begin(kToolNames), std::end(kToolNames), name) != std::end(kToolNames);
}

// Edits (insert, delete, replace) from a to b.
size_t Distance(std::string_view a, std::string_view b) {
    // One row of the edit table is kept: row[j] is the cost of turning the part of a read so far
    // into the first j characters of b. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1,
    // giving 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, because the next column needs it as its diagonal.
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A misspelling is a couple of edits away; anything further is not worth naming.
constexpr size_t kNearEdits = 2;

}  // namespace

SettingsReading ReadSettings(const std::function<const char*(const char*)>& lookup) {
    SettingsReading out;
    for (const auto& s : Settings()) {
        const char* given = lookup(s.name);
        const bool set = given != nullptr && *given != '\0';
        std::string_view value = set ? std::string_view(given) : std::string_view(s.defaultText);
        if (value.empty()) continue;  // an empty default leaves the feature off
        // Defaults pass through the same parser as given values. The loop goes on after a refusal,
        // so one run names every bad setting.
        if (!s.take(value, out.values)) {
            out.refusals.push_back(std::string(s.name) + ": the value is refused; it takes " +
                                   s.form);
        }
    }
    return out;
}

std::vector<std::string> UnknownSettings(const std::vector<std::string>& names) {
    std::vector<std::string> warnings;
    for (const auto& name : names) {
        if (!name.starts_with("ZV_") || ToolName(name)) continue;
        const auto& list = Settings();
        if (std::any_of(list.begin(), list.end(), [&](const auto& s) { return name == s.name; }))
            continue;
        std::string text = name + " is not a setting of this server and is ignored";
        const char* nearest = nullptr;
        // Starting at 3 with a strict comparison admits distances up to 2; on a tie the setting
        // listed first is kept.
        size_t best = kNearEdits + 1;
        for (const auto& s : list) {
            if (size_t d = Distance(name, s.name); d < best) best = d, nearest = s.name;
        }
        if (nearest != nullptr) text += std::string("; did you mean ") + nearest + "?";
        warnings.push_back(std::move(text));
    }
    return warnings;
}

bool CheckSettings() {
    std::vector<std::string> names;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        // An entry without "=" is taken whole, since substr accepts npos as its length.
        names.emplace_back(entry.substr(0, entry.find('=')));
    }
    for (const auto& warning : UnknownSettings(names))
        std::fprintf(stderr, "warning: %s\n", warning.c_str());
    const auto reading = ReadSettings([](const char* name) { return std::getenv(name); });
    for (const auto& refusal : reading.refusals) std::fprintf(stderr, "%s\n", refusal.c_str());
    if (!reading.refusals.empty())
        std::fprintf(stderr, "the settings above are refused: not starting\n");
    return reading.refusals.empty();
}

}  // namespace configuration
