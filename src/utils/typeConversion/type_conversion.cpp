#include "utils/typeConversion/type_conversion.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

namespace typeConversion {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// std::from_chars reads a "-" but no "+": drop a leading "+" (a second sign stays and fails).
std::string_view StripPlus(std::string_view s, bool& negative) {
    negative = !s.empty() && s.front() == '-';
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    return s;
}

// Base-10 integer, whole text; out of range saturates like the decimal value it spells.
std::optional<int64_t> ParseInt(std::string_view s) {
    bool negative = false;
    const size_t before = s.size();
    s = StripPlus(s, negative);
    if (s.empty() || (s.size() < before && (s.front() == '+' || s.front() == '-'))) return {};
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (end != s.data() + s.size()) return {};
    if (ec == std::errc::result_out_of_range) {
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    if (ec != std::errc()) return {};
    return v;
}

// Plain decimal notation only: digits with an optional point and exponent; no inf, nan or hex.
bool IsDecimalFloat(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

int64_t Truncate(double d) {
    if (std::isnan(d)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (d >= kLimit) return std::numeric_limits<int64_t>::max();
    if (d < -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

std::optional<double> ParseFloat(std::string_view s) {
    if (!IsDecimalFloat(s)) return {};
    if (s.front() == '+') s.remove_prefix(1);
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (end != s.data() + s.size()) return {};
    if (ec == std::errc::result_out_of_range) {
        // strtod tells overflow (HUGE_VAL) from underflow (a tiny value); the text is validated.
        return std::strtod(std::string(s).c_str(), nullptr);
    }
    if (ec != std::errc()) return {};
    return d;
}

int64_t FromText(const std::string& s) {
    const int64_t i = ParseInt(s).value_or(0);
    if (i != 0 || s.empty()) return i;
    return Truncate(ParseFloat(s).value_or(0));
}

}  // namespace

int64_t GetInterfaceToInt(const AnyValue& t1) {
    return std::visit(
        [](const auto& v) -> int64_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return FromText(v);
            } else if constexpr (std::is_same_v<T, JsonNumber>) {
                return ParseInt(v.text).value_or(0);
            } else if constexpr (std::is_floating_point_v<T>) {
                return Truncate(static_cast<double>(v));
            } else {
                return static_cast<int64_t>(v);  // wraps above the signed range
            }
        },
        t1);
}

}  // namespace typeConversion
