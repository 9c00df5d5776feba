/*
 * Checks that Parse bounds nesting, reports its errors by line and column, and still builds
 * ordinary documents. FindExcessNesting is tested directly as well: it returns the offset of the
 * first bracket that goes too deep, or npos.
 */
#include "platform/json/parse.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Nested(2) gives "[[1]]": the depth counts the brackets, not the inner value.
std::string Nested(size_t depth, std::string_view inner = "1") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(JsonParse, RefusesNestingBeyondTheBound) {
    EXPECT_TRUE(zv::json::Parse(Nested(8), 8).ok());
    auto deep = zv::json::Parse(Nested(9), 8);
    ASSERT_FALSE(deep.ok());
    // Columns count from one, so column 9 is the ninth bracket, the first beyond 8.
    EXPECT_EQ(deep.error().what(), "parse error at line 1, column 9: nesting deeper than 8 levels");

    // A hundred thousand levels are refused before any document exists.
    auto huge = zv::json::Parse("{\"imgs\":" + Nested(100000) + "}");
    // No bound was passed, so the default of 512 applies.
    ASSERT_FALSE(huge.ok());
    EXPECT_NE(huge.error().what().find("nesting deeper than 512 levels"), std::string::npos);
}

TEST(JsonParse, CountsOnlyBracketsOutsideStrings) {
    // Offsets count from zero. In the third text the brackets at 0, 1 and 6 open levels 1, 2 and
    // 3, so 6 is reported. In the fourth, the closing bracket at 2 lowers the depth again, so the
    // excess is also at 6. The second text has an escaped quote that does not end the string and
    // an escaped backslash that does not escape the closing quote.
    const struct {
        std::string text;
        size_t expected;  // npos: within the bound of 2
    } cases[] = {
        {R"({"a":"[[[[[[{{{{"})", std::string_view::npos},
        {R"({"a":"\"[[[[[[\\"})", std::string_view::npos},
        {R"([{"a":[1]}])", 6},
        {"[[]\n,[[]]]", 6},
        {"]]]][[", std::string_view::npos},  // not JSON, and still no deeper than 2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zv::json::FindExcessNesting(c.text, 2), c.expected) << c.text;
    }
}

TEST(JsonParse, ReportsTheParsersReasonWithoutItsPrefix) {
    auto bad = zv::json::Parse("{\"a\":");
    ASSERT_FALSE(bad.ok());
    // The text is five characters long, so column 6 is just past its end.
    EXPECT_TRUE(bad.error().what().starts_with("parse error at line 1, column 6:"))
        << bad.error().what();
    auto good = zv::json::Parse(R"({"a":[1,{"b":null}]})");
    ASSERT_TRUE(good.ok());
    EXPECT_TRUE(good.value()["a"][1]["b"].is_null());
}

}  // namespace
