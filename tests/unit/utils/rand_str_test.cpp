/*
 * Checks random texts and integers in two ways. MaskedRandomText takes its 64-bit numbers from a
 * function, so the tests feed it numbers packed by Groups and state the exact text and, in places,
 * how many numbers were drawn. The other generators are really random, so only length, alphabet,
 * range and spread can be checked.
 */
#include "utils/randStr/rand_str.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "utils/str/str.hpp"

namespace {

// The order counts, because a group's value is the index of its character: 0 is a, 25 is z and 61
// is 9. With 62 characters, the six-bit values 62 and 63 have none.
constexpr std::string_view kLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Also true for an empty text, which the rows of length 0 need.
bool AllIn(const std::string& s, std::string_view alphabet) {
    return s.find_first_not_of(alphabet) == std::string::npos;
}

// Six-bit groups, lowest first.
uint64_t Groups(std::initializer_list<uint64_t> groups) {
    // Groups({10, 9}) gives 10 + 9 * 64 = 586. A value of 64 or more would spill into the next
    // group.
    uint64_t v = 0;
    int shift = 0;
    for (uint64_t g : groups) {
        v |= g << shift;
        shift += 6;
    }
    return v;
}

TEST(MaskedRandomText, FillsFromTheEndAndDiscardsLargeGroups) {
    // Groups 0, 62 (discarded), 63 (discarded), 61, 25 fill positions 2, 1, 0.
    std::vector<uint64_t> numbers = {Groups({0, 62, 63, 61, 25})};
    size_t calls = 0;
    // Drawing more numbers than supplied makes at() throw instead of reading past the end.
    auto next = [&] { return numbers.at(calls++); };
    EXPECT_EQ(randStr::MaskedRandomText(3, kLetters, next), "z9a");
    EXPECT_EQ(calls, 1u);
}

TEST(MaskedRandomText, TakesTenGroupsPerNumber) {
    // Ten groups of value 1 fill ten positions; the eleventh position needs a second number,
    // whose low group is 2. The top three bits of the first number are never used.
    const uint64_t ones = Groups({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}) | (uint64_t{7} << 60);
    std::vector<uint64_t> numbers = {ones, 2};
    size_t calls = 0;
    auto next = [&] { return numbers.at(calls++); };
    // The text is filled from its end, so the group from the second number lands in front.
    EXPECT_EQ(randStr::MaskedRandomText(11, "0123456789", next), "2" + std::string(10, '1'));
    EXPECT_EQ(calls, 2u);
}

TEST(MaskedRandomText, DigitAlphabetDiscardsTenAndAbove) {
    std::vector<uint64_t> numbers = {Groups({10, 9, 63, 0, 11, 5})};
    size_t calls = 0;
    auto next = [&] { return numbers.at(calls++); };
    // 10, 63 and 11 have no digit and are dropped; 9, 0 and 5 fill positions 2, 1 and 0.
    EXPECT_EQ(randStr::MaskedRandomText(3, "0123456789", next), "509");
}

TEST(RandStr, LengthsAndAlphabets) {
    for (int n : {0, 1, 6, 64, 1000}) {
        const std::string letters = randStr::RandStringBytesMaskImprSrcUnsafe2(n);
        const std::string digits = randStr::RandStringBytesMaskImprSrcUnsafe3(n);
        const std::string upper = utils::RandString(n);
        EXPECT_EQ(letters.size(), static_cast<size_t>(n));
        EXPECT_EQ(digits.size(), static_cast<size_t>(n));
        EXPECT_EQ(upper.size(), static_cast<size_t>(n));
        EXPECT_TRUE(AllIn(letters, kLetters)) << letters;
        EXPECT_TRUE(AllIn(digits, "0123456789")) << digits;
        EXPECT_TRUE(AllIn(upper, "ABCDEFGHIJKLMNOPQRSTUVWXYZ")) << upper;
    }
    EXPECT_EQ(randStr::RandStringBytesMaskImprSrcUnsafe2(-1), "");
    EXPECT_EQ(utils::RandString(-1), "");
}

// 5000 draws over 62 characters give each about 80 hits, so an absent one practically means a
// shortened alphabet.
TEST(RandStr, UsesTheWholeAlphabetAndDoesNotRepeat) {
    const std::string big = randStr::RandStringBytesMaskImprSrcUnsafe2(5000);
    EXPECT_EQ(std::set<char>(big.begin(), big.end()).size(), kLetters.size());
    const std::string upper = utils::RandString(2000);
    EXPECT_EQ(std::set<char>(upper.begin(), upper.end()).size(), 26u);
    EXPECT_NE(randStr::RandStringBytesMaskImprSrcUnsafe2(64),
              randStr::RandStringBytesMaskImprSrcUnsafe2(64));
}

TEST(RandStr, SharedSourceIsSafeAcrossThreads) {
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        // Each thread writes only its own slot, so the generator is the only thing shared without
        // a lock here.
        threads.emplace_back([&results, i] {
            for (int k = 0; k < 200; ++k)
                results[i] = randStr::RandStringBytesMaskImprSrcUnsafe2(32);
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::string> distinct(results.begin(), results.end());
    EXPECT_EQ(distinct.size(), results.size());
}

TEST(RandomInt, Bounds) {
    struct Case {
        // An end that is not above the start gives 0, even for {5, 5}, where 5 would be the only
        // value in range.
        int64_t start, end;
    } zero[] = {{5, 5}, {6, 5}, {1, 1}, {0, 0}, {-1, -2}};
    for (const auto& c : zero) EXPECT_EQ(randStr::RandomInt(c.start, c.end), 0);

    std::set<int64_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const int64_t v = randStr::RandomInt(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 7u);  // both ends included

    const int64_t kMin = std::numeric_limits<int64_t>::min();
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < 100; ++i) {
        const int64_t v = randStr::RandomInt(kMax - 1, kMax);
        EXPECT_TRUE(v == kMax - 1 || v == kMax);
        (void)randStr::RandomInt(kMin, kMax);  // the widest span must not overflow
    }
}

}  // namespace
