#pragma once
// Integer conversion of loosely typed values (request-context entries, decoded JSON).
#include <cstdint>
#include <string>
#include <variant>

namespace typeConversion {

// A JSON number kept as its decimal text.
struct JsonNumber {
    std::string text;
};

// A value of any of the kinds GetInterfaceToInt accepts; std::monostate is "no value".
using AnyValue = std::variant<std::monostate, std::string, int8_t, int16_t, int32_t, int64_t,
                              uint8_t, uint16_t, uint32_t, uint64_t, float, double, JsonNumber>;

// Texts: a decimal integer, or when that gives 0, a decimal number truncated toward zero.
// Integers convert with wrap-around; floating-point values truncate toward zero (NaN gives 0,
// values beyond the range saturate). Anything unparsable gives 0.
int64_t GetInterfaceToInt(const AnyValue& t1);

}  // namespace typeConversion
