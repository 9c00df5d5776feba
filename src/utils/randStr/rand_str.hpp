#pragma once
// Random texts from one process-wide source, and random integers in a range.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace randStr {

// n characters of a-z, A-Z and 0-9.
std::string RandStringBytesMaskImprSrcUnsafe2(int n);
// n decimal digits.
std::string RandStringBytesMaskImprSrcUnsafe3(int n);

// 0 when start >= end; otherwise a uniform value from start to end inclusive, from a generator
// seeded with the clock at this call.
int64_t RandomInt(int64_t start, int64_t end);

// The bit-mask scheme over any source of 63-bit numbers, exposed for tests: fill from the last
// position to the first, ten 6-bit groups per number from the low end, groups at or above the
// alphabet's length discarded.
std::string MaskedRandomText(int n, std::string_view alphabet,
                             const std::function<uint64_t()>& next63);

}  // namespace randStr
