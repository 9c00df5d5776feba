#pragma once
// A rate text such as "600-M": a decimal limit, "-", and a period letter S, M, H or D.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/core/result.hpp"

namespace rateLimiter {

struct Rate {
    std::string Formatted;
    int64_t Limit = 0;
    std::chrono::seconds Period{0};
};

// Errors: "incorrect format '<text>'", "incorrect period '<letter part>'",
// "incorrect limit '<limit part>'".
zv::Result<Rate> NewRateFromFormatted(const std::string& formatted);

}  // namespace rateLimiter
