/*
 * Checks the plain-text rendering of JSON values by exact comparison with tables. FormatNumber is
 * tried on doubles, and FormatValue on the same doubles, on parsed integers, and on texts, lists
 * and maps. The last test uses extreme nesting to show that the formatter's depth is not limited
 * by the call stack.
 */
#include "platform/json/value_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

using nlohmann::json;
using zv::json::FormatNumber;
using zv::json::FormatValue;

// The exponent is that of the leading digit: 999999 has exponent 5 and stays plain, 1000000 has 6
// and becomes "1e+06". At the other end 0.0001 stays plain and 0.00001 does not.
TEST(FormatValue, NumbersSwitchToScientificOutsideExponentMinus4To5) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {0.00012345, "0.00012345"},
        {999999, "999999"},
        {1000000, "1e+06"},
        {123456, "123456"},
        {1234567, "1.234567e+06"},
        {20210101, "2.0210101e+07"},
        {3.5, "3.5"},
        {-7, "-7"},
        {0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {1e21, "1e+21"},
        {1e100, "1e+100"},
        {-2.5e-7, "-2.5e-07"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {123456.7, "123456.7"},
        {21.5, "21.5"},
        {100, "100"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
        EXPECT_EQ(FormatValue(json(c.value)), c.text) << c.value;
        // Tests the table itself: each expected text must read back as the very same double, so no
        // digits may be missing from it. Negative zero equals zero here, so its sign is checked by
        // the text comparisons above.
        EXPECT_EQ(std::strtod(c.text, nullptr), c.value) << c.text;
    }
    EXPECT_EQ(FormatNumber(std::numeric_limits<double>::infinity()), "+Inf");
    EXPECT_EQ(FormatNumber(-std::numeric_limits<double>::infinity()), "-Inf");
    // Kept out of the table, as NaN does not equal itself and would fail the read-back check.
    EXPECT_EQ(FormatNumber(std::numeric_limits<double>::quiet_NaN()), "NaN");
}

TEST(FormatValue, IntegersPrintLikeTheirDoubleValue) {
    // nlohmann keeps integral JSON numbers as integers; they must print as the double would.
    struct Case {
        const char* jsonText;
        const char* text;
    };
    // 9007199254740993 is 2^53 + 1, which no double can hold; it rounds to the even neighbour,
    // hence the final 2 in the expected text. 18446744073709551615 likewise rounds up to 2^64.
    const Case cases[] = {
        {"1000000", "1e+06"},
        {"999999", "999999"},
        {"20210101", "2.0210101e+07"},
        {"-1000000", "-1e+06"},
        {"18446744073709551615", "1.8446744073709552e+19"},
        {"9007199254740993", "9.007199254740992e+15"},
        {"1e6", "1e+06"},
        {"12.50", "12.5"},
        {"-3", "-3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatValue(json::parse(c.jsonText)), c.text) << c.jsonText;
    }
}

TEST(FormatValue, ScalarsListsAndMaps) {
    struct Case {
        const char* jsonText;
        const char* text;
    };
    // Texts print without quotes, also inside lists, so "x y" cannot be told from two elements.
    // Map keys come out in byte order whatever their order in the input: B (0x42), _ (0x5F), a
    // (0x61), then "中", whose first byte is 0xE4.
    const Case cases[] = {
        {R"("plain text")", "plain text"},
        {R"("带\"引号")", "带\"引号"},
        {"true", "true"},
        {"false", "false"},
        {"null", "<nil>"},
        {"[]", "[]"},
        {"{}", "map[]"},
        {R"(["a","b"])", "[a b]"},
        {R"([1,null,"x y",true])", "[1 <nil> x y true]"},
        {R"({"b":2,"a":1,"B":3,"_":0})", "map[B:3 _:0 a:1 b:2]"},
        {R"({"k":{"z":[1,{"y":null}],"a":"v"}})", "map[k:map[a:v z:[1 map[y:<nil>]]]]"},
        {R"([[],[[]],{}])", "[[] [[]] map[]]"},
        {R"({"中":1,"a":2})", "map[a:2 中:1]"},
        {R"({"n":1000000})", "map[n:1e+06]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatValue(json::parse(c.jsonText)), c.text) << c.jsonText;
    }
}

// With one call per level, 200000 levels could exhaust the stack.
TEST(FormatValue, DeepNestingDoesNotRecurse) {
    const int depth = 200000;
    std::string text(depth, '[');
    text.append(depth, ']');
    json deep = json::parse(text);
    std::string out = FormatValue(deep);
    // Each list holds one element and the innermost none, so no separators appear and the output
    // equals the input.
    EXPECT_EQ(out, text);
}
