/*
 * Makes random strings of capital letters; a zero or negative length gives an empty one.
 */
#include "utils/str/str.hpp"

#include <chrono>
#include <random>

namespace utils {

std::string RandString(int n) {
    if (n <= 0) return {};
    std::mt19937_64 gen(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch() /
                                              std::chrono::nanoseconds(1)));
    // Both bounds are inclusive: 0 gives A, 25 gives Z.
    std::uniform_int_distribution<int> letter(0, 25);
    std::string out(static_cast<size_t>(n), 'A');
    for (char& c : out) c = static_cast<char>('A' + letter(gen));
    return out;
}

}  // namespace utils
