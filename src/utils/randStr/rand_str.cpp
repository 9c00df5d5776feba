/*
 * Makes random texts by cutting 63-bit numbers into 6-bit indexes into an alphabet. The numbers
 * come from one generator that lives as long as the process and is locked for each draw, so
 * several threads can make texts at once. RandomInt stands apart and builds its own generator on
 * each call.
 */
#include "utils/randStr/rand_str.hpp"

#include <chrono>
#include <mutex>
#include <random>

namespace randStr {
namespace {

constexpr std::string_view kLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view kDigits = "0123456789";
// Six bits give 0 to 63, just enough for the 62 letters and digits; characters past the 64th of a
// longer alphabet would never be picked.
constexpr int kGroupBits = 6;
constexpr uint64_t kGroupMask = (uint64_t{1} << kGroupBits) - 1;
// 63 / 6 = 10 groups, which use 60 bits and leave the top three unused.
constexpr int kGroupsPerNumber = 63 / kGroupBits;

uint64_t ClockNanos() {
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch() /
                                 std::chrono::nanoseconds(1));
}

// The shared source: seeded once, one draw at a time.
class Source {
  public:
    uint64_t Next63() {
        std::lock_guard lock(mu_);
        // Dropping one of the 64 bits leaves a value from 0 to 2^63 - 1.
        return gen_() >> 1;
    }

  private:
    std::mutex mu_;
    std::mt19937_64 gen_{ClockNanos()};
};

Source& Shared() {
    static Source source;
    return source;
}

std::string FromShared(int n, std::string_view alphabet) {
    return MaskedRandomText(n, alphabet, [] { return Shared().Next63(); });
}

}  // namespace

std::string MaskedRandomText(int n, std::string_view alphabet,
                             const std::function<uint64_t()>& next63) {
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    uint64_t cache = 0;
    int remain = 0;
    // i moves only when a group is accepted. For the 62 letters and digits, 62 and 63 are
    // discarded; wrapping them round instead would favour the first characters. The alphabet must
    // not be empty, or the loop would never end.
    for (int i = n - 1; i >= 0;) {
        if (remain == 0) {
            cache = next63();
            remain = kGroupsPerNumber;
        }
        const uint64_t idx = cache & kGroupMask;
        if (idx < alphabet.size()) out[static_cast<size_t>(i--)] = alphabet[idx];
        cache >>= kGroupBits;
        --remain;
    }
    return out;
}

std::string RandStringBytesMaskImprSrcUnsafe2(int n) {
    return FromShared(n, kLetters);
}

std::string RandStringBytesMaskImprSrcUnsafe3(int n) {
    return FromShared(n, kDigits);
}

int64_t RandomInt(int64_t start, int64_t end) {
    if (start >= end) return 0;
    std::mt19937_64 gen(ClockNanos());
    // Unsigned arithmetic keeps the widest ranges free of overflow.
    const uint64_t span = static_cast<uint64_t>(end) - static_cast<uint64_t>(start);
    std::uniform_int_distribution<uint64_t> draw(0, span);
    // The sum wraps modulo 2^64 and the cast brings it back: from -3 to 2 the span is 5, and a
    // draw of 4 gives 1.
    return static_cast<int64_t>(static_cast<uint64_t>(start) + draw(gen));
}

}  // namespace randStr
