/*
 * Parses a rate text by splitting it at its only dash, then reading the period letter and last the
 * limit. The first step that fails decides the error: "x-Y" is reported for its period, not its
 * limit. "600-M" gives a Limit of 600 and a Period of 60 seconds.
 */
#include "app/middleware/rateLimiter/rate.hpp"

#include <cctype>
#include <charconv>

namespace rateLimiter {
namespace {

zv::Error Incorrect(const char* what, const std::string& text) {
    return zv::Error(std::string("incorrect ") + what + " '" + text + "'");
}

bool ParseLimit(const std::string& text, int64_t& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    // from_chars takes no plus sign, so one is skipped above; this test then refuses "", "+" and
    // "++5".
    if (first == last || !std::isdigit(static_cast<unsigned char>(*first))) return false;
    auto [end, ec] = std::from_chars(first, last, out);
    // Refuses trailing text such as "60x" and numbers too large for int64_t. Zero is accepted.
    return ec == std::errc() && end == last;
}

}  // namespace

zv::Result<Rate> NewRateFromFormatted(const std::string& formatted) {
    size_t dash = formatted.find('-');
    if (dash == std::string::npos || formatted.find('-', dash + 1) != std::string::npos) {
        return Incorrect("format", formatted);
    }
    std::string limitText = formatted.substr(0, dash);
    std::string periodText = formatted.substr(dash + 1);

    Rate rate;
    rate.Formatted = formatted;
    using std::chrono::seconds;
    if (periodText.size() != 1) return Incorrect("period", periodText);
    // Lower-case letters work too. The cast is needed because toupper is undefined for negative
    // char values.
    switch (std::toupper(static_cast<unsigned char>(periodText[0]))) {
        case 'S':
            rate.Period = seconds(1);
            break;
        case 'M':
            rate.Period = seconds(60);
            break;
        case 'H':
            rate.Period = seconds(3600);
            break;
        case 'D':
            rate.Period = seconds(86400);
            break;
        default:
            return Incorrect("period", periodText);
    }
    if (!ParseLimit(limitText, rate.Limit)) return Incorrect("limit", limitText);
    return rate;
}

}  // namespace rateLimiter
