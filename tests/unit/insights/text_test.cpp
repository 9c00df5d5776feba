/*
 * Feeds raw user text to KeptText and checks what comes back: addresses and phone numbers replaced
 * by a mask, blanks folded, length bounded, bytes always valid UTF-8. The first test compares
 * exact outputs from a table. The other two build long or malformed inputs and measure the result
 * with Characters and ValidUtf8, which walk the bytes themselves and so do not depend on KeptText
 * for their answer.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/services/common/insights/text.hpp"
#include "platform/core/utf8.hpp"

namespace insights {
namespace {

// Counts code points by skipping continuation bytes, those of the form 10xxxxxx: "é" is C3 A9, of
// which C3 alone counts, giving 1. Malformed input is counted without complaint, so validity has
// to be asserted separately.
size_t Characters(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// Steps through s one sequence at a time. A zero from Utf8Sequence means no well-formed sequence
// starts at i; any other result is the length to skip, which also keeps the loop moving.
bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
        } else if (size_t n = zv::core::Utf8Sequence(s, i, cp)) {
            i += n;
        } else {
            return false;
        }
    }
    return true;
}

struct Case {
    const char* name;
    std::string in;
    std::string kept;
};

TEST(InsightsText, MasksAddressesAndPhoneNumbersAndTidiesBlanks) {
    const Case cases[] = {
        {"plain", "怎么退货", "怎么退货"},
        {"blanks", "  怎么\t\n  退货 \r\n", "怎么 退货"},
        {"ideographic space", "怎么\u3000退货", "怎么 退货"},
        {"control characters",
         "a\x01\x7f"
         "b",
         "a b"},
        {"email", "我的邮箱是 li.ming+shop@mail.example.cn 谢谢", "我的邮箱是 [邮箱] 谢谢"},
        {"email glued to text", "发到abc@x.io吧", "发到[邮箱]吧"},
        {"full-width at", "abc＠example.com", "[邮箱]"},
        {"two emails", "a@b.cc,c@d.ee", "[邮箱],[邮箱]"},
        {"email ending a sentence", "mail me: x_y@host.org.", "mail me: [邮箱]."},
        {"not an email", "价格 @ 100 元, me@localhost", "价格 @ 100 元, me@localhost"},
        {"mobile", "电话13800138000", "电话[电话]"},
        {"mobile with blanks", "138 0013 8000 找我", "[电话] 找我"},
        {"international", "call +86 138-0013-8000 now", "call [电话] now"},
        {"brackets", "(010) 6552-9988", "[电话]"},
        {"us style", "+1 (555) 123-4567", "[电话]"},
        {"full-width digits", "１３８００１３８０００", "[电话]"},
        {"dotted", "138.0013.8000", "[电话]"},
        {"short numbers stay", "订单 123456 和 3.14", "订单 123456 和 3.14"},
        {"date stays", "2024-05-01 的天气", "2024-05-01 的天气"},
        {"dotted date stays", "2024.5.1 放假吗", "2024.5.1 放假吗"},
        {"slashed date stays", "2024/05/01", "2024/05/01"},
        {"date then phone", "2024-05-01 13800138000", "2024-05-01 [电话]"},
        {"seven digits", "分机 6552998", "分机 [电话]"},
        {"digits glued to letters", "QQ123456789", "QQ[电话]"},
        {"bracket kept when not the number's", "(见 13800138000)", "(见 [电话])"},
    };
    for (const Case& c : cases) EXPECT_EQ(KeptText(c.in), c.kept) << c.name;
}

TEST(InsightsText, CutsToCharactersNotBytes) {
    std::string long_text;
    for (int i = 0; i < 300; ++i) long_text += "问";
    const std::string kept = KeptText(long_text);
    EXPECT_EQ(Characters(kept), kKeptCharacters);
    // The ellipsis takes three bytes in UTF-8, and the count above includes it, so the cut text
    // does not exceed the bound by its own marker.
    EXPECT_EQ(kept.substr(kept.size() - 3), "…");
    // Each "问" is three bytes, so this compares the first 199 characters whole.
    EXPECT_EQ(kept.substr(0, 3 * 199), long_text.substr(0, 3 * 199));

    std::string exact;
    // "é" is two bytes, so the text is twice the bound in bytes; a limit counted in bytes would
    // cut it.
    for (size_t i = 0; i < kKeptCharacters; ++i) exact += "é";
    EXPECT_EQ(KeptText(exact), exact);  // exactly the bound: kept whole

    // Masking comes first, so an address beyond the cut in the raw text cannot leak its start.
    std::string padded(190, 'x');
    // The address starts at character 192 and ends at 210. Masked, its 19 characters become 4, so
    // the text shrinks from 215 characters to 200.
    padded += " someone@example.com tail";
    const std::string cut = KeptText(padded);
    EXPECT_EQ(cut.find("someone"), std::string::npos);
    EXPECT_NE(cut.find("[邮箱]"), std::string::npos);
}

TEST(InsightsText, AlwaysValidUtf8) {
    // In order: a byte that starts no sequence, a sequence cut short, a surrogate, an overlong
    // slash, and a value above U+10FFFF. The first literal is split because "\xff" followed by
    // "cd" would be read as one longer hex escape.
    const std::string broken[] = {std::string("ab\xff"
                                              "cd"),
                                  std::string("\xe4\xbd"), std::string("\xed\xa0\x80"),
                                  std::string("\xc0\xaf"), std::string("ok\xf4\x90\x80\x80")};
    for (const std::string& in : broken) {
        const std::string kept = KeptText(in);
        EXPECT_TRUE(ValidUtf8(kept)) << in;
        EXPECT_NE(kept.find("\xef\xbf\xbd"), std::string::npos) << in;  // U+FFFD in its place
    }
    // A text cut in a long run of 4-byte characters still ends on a whole one.
    std::string emoji;
    for (int i = 0; i < 250; ++i) emoji += "\xf0\x9f\x98\x80";
    const std::string kept = KeptText(emoji);
    EXPECT_TRUE(ValidUtf8(kept));
    EXPECT_EQ(Characters(kept), kKeptCharacters);
    EXPECT_EQ(kept.substr(0, 4), "\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace insights
