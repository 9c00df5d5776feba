/*
 * Gives GetInterfaceToInt values of each kind listed in one table and compares the integers. No
 * row expects an error: what cannot be read becomes 0, and texts and floating point numbers beyond
 * the range stop at the nearest int64 limit. Unsigned 64-bit values wrap instead, so 2^63 turns
 * into the smallest int64 and the largest uint64 into -1.
 */
#include "utils/typeConversion/type_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using typeConversion::AnyValue;
using typeConversion::GetInterfaceToInt;
using typeConversion::JsonNumber;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The name identifies the row when a comparison fails.
struct Case {
    std::string name;
    AnyValue value;
    int64_t want;
};

// The second reading as a decimal number belongs to texts only. Text 1e3 gives 0 as an integer and
// then 1000 as a decimal, while the JSON number 1e3 stays 0. Infinity also depends on the kind:
// the text inf gives 0, but a double of minus infinity gives the smallest int64.
TEST(GetInterfaceToInt, EveryKindOfValue) {
    const Case cases[] = {
        {"no value", std::monostate{}, 0},
        // Texts: integer first, a decimal number when that gives 0.
        {"text 12", std::string("12"), 12},
        {"text +12", std::string("+12"), 12},
        {"text -7", std::string("-7"), -7},
        {"text 3.9", std::string("3.9"), 3},
        {"text -2.5", std::string("-2.5"), -2},
        {"text 1e3", std::string("1e3"), 1000},
        {"text .5", std::string(".5"), 0},
        {"text 0", std::string("0"), 0},
        {"text empty", std::string(""), 0},
        {"text abc", std::string("abc"), 0},
        {"text 12abc", std::string("12abc"), 0},
        {"text with blank", std::string(" 12"), 0},
        {"text +-1", std::string("+-1"), 0},
        {"text inf", std::string("inf"), 0},
        {"text nan", std::string("NaN"), 0},
        {"text hex", std::string("0x10"), 0},
        {"text beyond int64", std::string("9223372036854775808"), kMax},
        {"text far below", std::string("-1e30"), kMin},
        {"text tiny", std::string("1e-400"), 0},
        // Integers of every width; unsigned 64-bit values above the signed range wrap.
        {"int8", int8_t{-8}, -8},
        {"int16", int16_t{-16000}, -16000},
        {"int32", int32_t{-2000000000}, -2000000000},
        {"int64", int64_t{kMin}, kMin},
        {"uint8", uint8_t{255}, 255},
        {"uint16", uint16_t{65535}, 65535},
        {"uint32", uint32_t{4294967295u}, 4294967295},
        {"uint64 small", uint64_t{42}, 42},
        {"uint64 above int64 max", uint64_t{9223372036854775808ull}, kMin},
        {"uint64 max", std::numeric_limits<uint64_t>::max(), -1},
        // JSON numbers: integers only.
        {"json 10001", JsonNumber{"10001"}, 10001},
        {"json -3", JsonNumber{"-3"}, -3},
        {"json 3.9", JsonNumber{"3.9"}, 0},
        {"json 1e3", JsonNumber{"1e3"}, 0},
        {"json empty", JsonNumber{""}, 0},
        // Floating point truncates toward zero.
        {"float 3.9", 3.9f, 3},
        {"float -3.9", -3.9f, -3},
        {"double 1e10", 1e10, 10000000000},
        {"double -0.99", -0.99, 0},
        {"double nan", std::nan(""), 0},
        {"double huge", 1e300, kMax},
        {"double -inf", -std::numeric_limits<double>::infinity(), kMin},
    };
    for (const auto& c : cases) EXPECT_EQ(GetInterfaceToInt(c.value), c.want) << c.name;
}

}  // namespace
