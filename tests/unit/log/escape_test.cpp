/*
 * Checks how log text is made printable: control bytes, broken UTF-8 and certain Unicode format
 * characters turn into visible sequences, while valid text passes unchanged. One table and a sweep
 * over the byte values go through Escaped, and a second table gives AppendEscapedCut a limit as
 * well.
 */
#include "platform/log/escape.hpp"

#include <gtest/gtest.h>

namespace zv::log {
namespace {

// A backslash in the input is not doubled, so an escaped byte and the same characters typed
// literally look alike in the output. The escaped form is for reading, not for decoding.
TEST(LogEscape, ControlsAndInvalidUtf8AreEscapedValidTextIsKept) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"/zv/api/user/my_bot/get_bot_profile", "/zv/api/user/my_bot/get_bot_profile"},
        {"机器人回复：你好", "机器人回复：你好"},
        {"emoji 😀 kept", "emoji 😀 kept"},
        {"C:\\dir\\x41", "C:\\dir\\x41"},  // backslashes stay
        {"/nothing\n[ZV] 2026/12/17", "/nothing\\n[ZV] 2026/12/17"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("cut\0here", 8), "cut\\x00here"},
        {"del\x7f", "del\\x7f"},
        {"\xc2\x85next line", "\\u0085next line"},  // C1 NEL
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},  // C1 CSI
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\\u2028b\\u2029"},
        {"\xe2\x80\xae"
         "txt.exe",
         "\\u202etxt.exe"},  // right-to-left override
        {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc3", "\\xc3"},  // cut sequence at the end
        {"\xe4\xbd"
         "a",
         "\\xe4\\xbda"},                               // cut sequence before ASCII
        {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong "/"
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xf0\x9f\x98\x80\x80", "😀\\x80"},            // stray continuation byte
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Escaped(c.in), c.out) << c.in;
}

TEST(LogEscape, EscapedTextHoldsNoControlByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // The second text puts valid characters right after the invalid byte 0xff.
    for (const std::string& text : {all, all + "中文" + all}) {
        // As unsigned char, bytes from 0x80 up compare as 128 to 255, not as negative numbers
        // where char is signed.
        for (unsigned char ch : Escaped(text)) EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << int(ch);
    }
}

TEST(LogEscape, CutKeepsWholeCharactersAndSaysTheLength) {
    struct Case {
        std::string in;
        // Counts input bytes, not output: a limit of 3 on "a\nb\nc" keeps three input bytes that
        // print as four. A limit of 4 on three 3-byte characters keeps one, since a second would
        // reach 6.
        size_t max;
        std::string out;
    } cases[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdef", 4, "abcd… (6 bytes)"},
        {"中文字", 4, "中… (9 bytes)"},  // not half of 文
        {"中文字", 6, "中文… (9 bytes)"},
        {"中文字", 2, "… (9 bytes)"},
        {"a\nb\nc", 3, "a\\nb… (5 bytes)"},
        {std::string(8 << 20, 'x'), 16, std::string(16, 'x') + "… (8388608 bytes)"},
        {"\x80\x80\x80\x80\x80\x80", 5, "\\x80\\x80\\x80\\x80\\x80… (6 bytes)"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendEscapedCut(out, c.in, c.max);
        EXPECT_EQ(out, c.out) << c.in.substr(0, 40) << " / " << c.max;
    }
}

}  // namespace
}  // namespace zv::log
