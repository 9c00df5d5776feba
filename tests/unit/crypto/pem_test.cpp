/*
 * Checks PEM text in both directions: encoding wraps the Base64 of some bytes between BEGIN and
 * END lines, and decoding returns the type and bytes of the first well-formed block, or nothing.
 */
#include "platform/crypto/pem.hpp"

#include <gtest/gtest.h>

using zv::crypto::PemDecode;
using zv::crypto::PemEncode;

namespace {

TEST(Pem, EncodesWithSixtyFourColumnLines) {
    const std::string bytes(100, 'Z');  // "Wlpa" per three bytes, 136 characters in all
    std::string b64;
    for (int i = 0; i < 33; ++i) b64 += "Wlpa";
    // The 100 bytes are 33 groups of three and one byte over, which takes two padding characters.
    // The 136 characters then fall into lines of 64, 64 and 8.
    b64 += "Wg==";
    const std::string expected = "-----BEGIN rsa PUBLIC KEY-----\n" + b64.substr(0, 64) + "\n" +
                                 b64.substr(64, 64) + "\n" + b64.substr(128) +
                                 "\n-----END rsa PUBLIC KEY-----\n";
    const std::string text = PemEncode({"rsa PUBLIC KEY", bytes});
    EXPECT_EQ(text, expected);
    auto block = PemDecode(text);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->type, "rsa PUBLIC KEY");
    EXPECT_EQ(block->bytes, bytes);
}

TEST(Pem, EmptyBodyEncodesAndDecodes) {
    const std::string text = PemEncode({"X", ""});
    // An empty body leaves no blank line between the two markers.
    EXPECT_EQ(text, "-----BEGIN X-----\n-----END X-----\n");
    auto block = PemDecode(text);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->bytes, "");
}

struct DecodeCase {
    std::string name;
    std::string text;
    bool found;
    std::string type;
    std::string bytes;
};

TEST(Pem, DecodesTheFirstWellFormedBlock) {
    // A block with another name on its END line is passed over and the search goes on, so the
    // broken A yields C with "bar". Header lines up to the blank line are not part of the body.
    // BEGIN counts only at the start of a line, and a body that is not valid Base64 gives no
    // block.
    const DecodeCase cases[] = {
        {"plain", "-----BEGIN A-----\nZm9v\n-----END A-----\n", true, "A", "foo"},
        {"text around", "junk\n-----BEGIN A B-----\nZm9v\nYmFy\n-----END A B-----\ntail", true,
         "A B", "foobar"},
        {"crlf", "-----BEGIN A-----\r\nZm9v\r\n-----END A-----\r\n", true, "A", "foo"},
        {"headers", "-----BEGIN A-----\nProc-Type: 4,X\n\nZm9v\n-----END A-----\n", true, "A",
         "foo"},
        {"second wins after a broken first",
         "-----BEGIN A-----\nZm9v\n-----END B-----\n-----BEGIN C-----\nYmFy\n-----END C-----\n",
         true, "C", "bar"},
        {"first of two",
         "-----BEGIN A-----\nZm9v\n-----END A-----\n-----BEGIN C-----\n"
         "YmFy\n-----END C-----\n",
         true, "A", "foo"},
        {"no block", "hello", false, "", ""},
        {"empty", "", false, "", ""},
        {"no end", "-----BEGIN A-----\nZm9v\n", false, "", ""},
        {"bad base64", "-----BEGIN A-----\nZm9v!\n-----END A-----\n", false, "", ""},
        {"not at line start", "x-----BEGIN A-----\nZm9v\n-----END A-----\n", false, "", ""},
    };
    for (const auto& c : cases) {
        auto block = PemDecode(c.text);
        // Stops the test on a mismatch, because the lines below dereference the block.
        ASSERT_EQ(block.has_value(), c.found) << c.name;
        if (!c.found) continue;
        EXPECT_EQ(block->type, c.type) << c.name;
        EXPECT_EQ(block->bytes, c.bytes) << c.name;
    }
}

}  // namespace
