#include "configuration/settings_page.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "configuration/deployment.hpp"

namespace configuration {
namespace {

// The cells of a Markdown table row, split where GitHub splits them (a "|" not escaped).
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '|' && row[i - 1] != '\\') {
            const size_t from = cell.find_first_not_of(' '), to = cell.find_last_not_of(' ');
            cells.push_back(from == std::string::npos ? "" : cell.substr(from, to - from + 1));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

// Each setting is one row, in the list's order, of four cells and a meaning; a "|" in a help
// text (ZV_REQUEST_IDS has one) must not split its cell.
TEST(SettingsPage, EverySettingIsOneWholeRowWithItsMeaning) {
    std::istringstream page(SettingsPage());
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(page, line);)
        if (line.starts_with("| `ZV_")) rows.push_back(Cells(line));
    const auto& list = Settings();
    ASSERT_EQ(rows.size(), list.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 4u) << list[i].name;
        EXPECT_EQ(rows[i][0], "`" + std::string(list[i].name) + "`");
        EXPECT_FALSE(rows[i][1].empty()) << list[i].name;
        EXPECT_GT(rows[i][3].size(), 10u) << list[i].name << " says nothing of what it means";
    }
}

}  // namespace
}  // namespace configuration
