/*
 * Checks the in-memory set of revoked token digests and the text message that carries one
 * revocation. Add, Refuses and Prune take the current time as an argument, so the tests place each
 * call at an exact second without waiting. The message is checked by a round trip and by a list of
 * near misses that ParseRevocation must refuse.
 */
#include "app/services/common/jwtService/revoked_tokens.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using common::jwtService::ParseRevocation;
using common::jwtService::Revocation;
using common::jwtService::RevocationMessage;
using common::jwtService::RevokedTokens;

// Both digests are 32 lower-case hex characters, the form ParseRevocation demands.
const std::string kA(32, 'a');
const std::string kB = "0123456789abcdef0123456789abcdef";
// The base instant in seconds; the RevokedTokens tests express their times as offsets from it.
constexpr int64_t kT = 1700000000;

TEST(RevokedTokens, RefusesAsTheBlacklistRuleSays) {
    RevokedTokens copy;
    copy.Add({kA, kT, kT + 600}, kT);
    copy.Add({kB, kT, 0}, kT);  // kept without expiry
    struct Case {
        std::string digest;
        int64_t now;
        int64_t grace;
        bool refused;
    };
    // Both limits take effect on the second itself. With a grace of 10, kT + 9 still passes and kT
    // + 10 is refused; an expiry of kT + 600 no longer refuses at kT + 600.
    const std::vector<Case> cases = {
        {kA, kT, 0, true},                     // no grace: at once
        {kA, kT + 9, 10, false},               // still within the grace period
        {kA, kT + 10, 10, true},               // the grace period has passed
        {kA, kT + 600, 0, false},              // the entry lapsed with the token
        {kB, kT + 100000000, 0, true},         // no expiry
        {std::string(32, 'c'), kT, 0, false},  // unknown token
    };
    for (const auto& c : cases) {
        EXPECT_EQ(copy.Refuses(c.digest, c.now, c.grace), c.refused)
            << c.digest << " now+" << c.now - kT << " grace " << c.grace;
    }
}

TEST(RevokedTokens, TheEarlierBlacklistingWinsWhateverTheOrder) {
    RevokedTokens later_first;
    later_first.Add({kA, kT + 50, kT + 600}, kT + 50);
    later_first.Add({kA, kT, kT + 600}, kT + 50);
    RevokedTokens earlier_first;
    earlier_first.Add({kA, kT, kT + 600}, kT + 50);
    earlier_first.Add({kA, kT + 50, kT + 600}, kT + 50);
    for (const RevokedTokens* copy : {&later_first, &earlier_first}) {
        // Tells the two entries apart: with a grace of 10 the one joined at kT refuses from kT +
        // 10, the one joined at kT + 50 only from kT + 60.
        EXPECT_TRUE(copy->Refuses(kA, kT + 10, 10));
        EXPECT_EQ(copy->Size(), 1u);
    }
}

TEST(RevokedTokens, LapsedEntriesAreDropped) {
    RevokedTokens copy;
    copy.Add({kA, kT, kT + 10}, kT);
    copy.Add({kB, kT, 0}, kT);
    // Nothing has expired at kT + 5. At kT + 10 the first entry goes, while the second, with
    // expiry 0, outlives any sweep.
    copy.Prune(kT + 5);
    EXPECT_EQ(copy.Size(), 2u);
    copy.Prune(kT + 10);
    EXPECT_EQ(copy.Size(), 1u);
    // An Add a minute after the last sweep sweeps again on its way.
    copy.Add({kA, kT + 20, kT + 30}, kT + 20);
    // Comes 80 seconds after the previous Add, and kA expired at kT + 30, so kB and the new digest
    // remain. The size is what shows the removal, since Refuses is false for a lapsed entry even
    // while it is held.
    copy.Add({std::string(32, 'c'), kT + 100, kT + 200}, kT + 100);
    EXPECT_EQ(copy.Size(), 2u);
    EXPECT_FALSE(copy.Refuses(kA, kT + 100, 0));
}

TEST(RevocationMessage, RoundTripsAndRefusesAnythingElse) {
    const Revocation r{kB, kT, kT + 604800};
    auto back = ParseRevocation(RevocationMessage(r));
    // Must stop the test on failure, because the lines below dereference the optional.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->digest, r.digest);
    EXPECT_EQ(back->joinedAt, r.joinedAt);
    EXPECT_EQ(back->expiresAt, r.expiresAt);

    // The accepted form is digest, joining time and expiry, separated by exactly one space with
    // nothing after them. The refused texts each miss it in some way: a missing or extra part, a
    // stray blank, a negative or non-numeric time, a digest of the wrong length or alphabet, or a
    // number beyond 64 bits.
    const std::vector<std::string> refused = {
        "",
        kB,
        kB + " 1700000000",
        kB + " 1700000000 ",
        kB + "  1700000000 0",
        kB + " 1700000000 0 extra",
        kB + " 17x 0",
        kB + " 1700000000 -5",
        std::string(31, 'a') + " 1 0",
        std::string(33, 'a') + " 1 0",
        std::string(32, 'A') + " 1 0",  // the digest is lower case
        std::string(31, 'a') + "g 1 0",
        kB + " 99999999999999999999 0",
    };
    for (const auto& text : refused) EXPECT_FALSE(ParseRevocation(text).has_value()) << text;
}

}  // namespace
