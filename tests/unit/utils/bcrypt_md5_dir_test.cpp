/*
 * Checks the small helpers for password hashes, MD5 digests and path lookups against fixed
 * results, including the exact text of their failures. The tests share no state, and the one that
 * needs files works in a temporary directory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "../encryptAndDecrypt/temp_cwd.hpp"
#include "utils/bcrypt/bcrypt.hpp"
#include "utils/directory/directory.hpp"
#include "utils/md5/md5.hpp"

namespace {

TEST(BcryptMake, CostFourHashesThatVerify) {
    const std::string hash = utils::BcryptMake("123456");
    // The prefix holds the variant and the cost, 04 being the lowest bcrypt allows. The fixed hash
    // further down starts with 2b, so checking must accept that variant too.
    EXPECT_EQ(hash.substr(0, 7), "$2a$04$");
    EXPECT_TRUE(utils::BcryptCheck("123456", hash));
    EXPECT_FALSE(utils::BcryptCheck("1234567", hash));
    // Made with Python's bcrypt package.
    EXPECT_TRUE(utils::BcryptCheck("correct horse",
                                   "$2b$04$yRZ1jmorBL.WUgcbuUJqCOa/SCO5tjoEab05K3TBj1C03fIbGnV06"));
}

TEST(BcryptMake, SeventyThreeBytesAreRefusedWithADatedLine) {
    // 72 bytes is the longest password accepted; one more gives an empty hash and a line on
    // stderr.
    const std::string max(72, 'x');
    EXPECT_TRUE(utils::BcryptCheck(max, utils::BcryptMake(max)));

    ::testing::internal::CaptureStderr();
    const std::string hash = utils::BcryptMake(max + "y");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(hash, "");
    // regex_match has to cover the whole output, so a second line or a missing newline fails the
    // test.
    EXPECT_TRUE(std::regex_match(
        err,
        std::regex(
            R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} bcrypt: password length exceeds 72 bytes\n)")))
        << err;
    EXPECT_EQ(err.find("xxxx"), std::string::npos);  // never the password
}

TEST(MD5, HexDigestAfterOptionalBytes) {
    struct Case {
        std::string str, b, hex;
    } cases[] = {
        {"", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"令牌abc", "", "d7d6157f193e65b9b8e8da0781b5ff76"},
        {"", "\x01\xab", "01abd41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto& c : cases) EXPECT_EQ(utils::MD5(c.str, c.b), c.hex);
}

TEST(PathExists, ThreeOutcomes) {
    testing_support::TempCwd cwd;
    { std::ofstream("file") << "x"; }
    auto dir = utils::PathExists(".");
    auto file = utils::PathExists("file");
    // Even the parent is missing here, and the answer is still a plain false.
    auto missing = utils::PathExists("missing/deeper");
    ASSERT_TRUE(dir.ok() && file.ok() && missing.ok());
    EXPECT_TRUE(dir.value());
    EXPECT_TRUE(file.value());
    EXPECT_FALSE(missing.value());
    auto blocked = utils::PathExists("file/below");  // a file is not a directory
    // Looking below a regular file fails with a different error than a missing name, and that one
    // must be reported instead of read as false.
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().what(), "stat file/below: Not a directory");
}

}  // namespace
