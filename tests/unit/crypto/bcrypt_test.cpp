/*
 * Checks that bcrypt hashes made here or elsewhere verify only with their own password, and that
 * unsuitable passwords or costs are refused when hashing. Hashing returns a result with an error,
 * whereas verifying returns a plain bool.
 */
#include "platform/crypto/bcrypt.hpp"

#include <gtest/gtest.h>

using zv::crypto::BcryptHash;
using zv::crypto::BcryptVerify;

namespace {

TEST(Bcrypt, HashesAtTheGivenCostAndVerifies) {
    auto h = BcryptHash("correct horse", 4);
    ASSERT_TRUE(h.ok()) << h.error().what();
    // The prefix holds the version and the two-digit cost, here 4, the lowest accepted, which also
    // keeps the test quick.
    EXPECT_EQ(h.value().substr(0, 7), "$2a$04$");
    EXPECT_EQ(h.value().size(), 60u);
    EXPECT_TRUE(BcryptVerify("correct horse", h.value()));
    EXPECT_FALSE(BcryptVerify("correct horsE", h.value()));
    auto again = BcryptHash("correct horse", 4);
    ASSERT_TRUE(again.ok());
    EXPECT_NE(again.value(), h.value());  // fresh salt
}

TEST(Bcrypt, VerifiesHashesMadeElsewhere) {
    // Made with Python's bcrypt package.
    struct Case {
        // Both the 2a and 2b versions must verify. An empty, unreadable or one character too short
        // hash counts as no match, not as an error.
        std::string password, hash;
        bool match;
    } cases[] = {
        {"correct horse", "$2b$04$yRZ1jmorBL.WUgcbuUJqCOa/SCO5tjoEab05K3TBj1C03fIbGnV06", true},
        {"correct horse ", "$2b$04$yRZ1jmorBL.WUgcbuUJqCOa/SCO5tjoEab05K3TBj1C03fIbGnV06", false},
        {"p@ss密码", "$2a$05$7tJJ2BLLgKokrv9BYg4cTurgDWXm4HafY0cZAu1NxuqDE/qLB62o6", true},
        {"p@ss密", "$2a$05$7tJJ2BLLgKokrv9BYg4cTurgDWXm4HafY0cZAu1NxuqDE/qLB62o6", false},
        {"correct horse", "", false},
        {"correct horse", "not a hash", false},
        {"correct horse", "$2b$04$yRZ1jmorBL.WUgcbuUJqCOa/SCO5tjoEab05K3TBj1C03fIbGnV0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BcryptVerify(c.password, c.hash), c.match) << c.password << " " << c.hash;
    }
}

TEST(Bcrypt, RefusesWhatItCannotHashFaithfully) {
    // Bcrypt uses no more than 72 bytes of a password. A longer one is refused, since otherwise
    // passwords that differ only after that point would verify alike.
    const std::string max(72, 'p');
    auto ok = BcryptHash(max, 4);
    ASSERT_TRUE(ok.ok()) << ok.error().what();
    EXPECT_TRUE(BcryptVerify(max, ok.value()));

    auto tooLong = BcryptHash(max + "p", 4);
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error().what(), "bcrypt: password length exceeds 72 bytes");
    EXPECT_FALSE(BcryptHash(std::string("a\0b", 3), 4).ok());
    EXPECT_FALSE(BcryptHash("x", 3).ok());  // below the lowest cost
}

}  // namespace
