#include "app/services/common/insights/text.hpp"

#include <utility>
#include <vector>

#include "platform/core/utf8.hpp"

namespace insights {
namespace {

using Text = std::u32string;

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEllipsis = 0x2026;
// Counted over all the groups of a number together, not for each group.
constexpr size_t kPhoneDigits = 7;

Text Decode(std::string_view s) {
    Text out;
    // Each code point takes at least one byte, so this is enough room.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t n = zv::core::Utf8Sequence(s, i, cp);
        out.push_back(n == 0 ? kReplacement : static_cast<char32_t>(cp));
        // After an invalid byte only that byte is skipped, so a valid character right behind it is
        // still read and the loop always advances.
        i += n == 0 ? 1 : n;
    }
    return out;
}

// Writes one code point as one to four bytes, the first byte's high bits giving the length. U+2026
// takes the three-byte branch and becomes E2 80 A6. The range of c is not checked here.
void Encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void Append(Text& out, std::string_view utf8) {
    const Text decoded = Decode(utf8);
    out += decoded;
}

// Besides the ASCII controls and space this covers DEL through the no-break space, the ideographic
// space, the zero-width space and the byte order mark, so invisible characters cannot keep two
// equal texts apart by their number.
bool IsBlank(char32_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x3000 || (c >= 0x2000 && c <= 0x200B) ||
           c == 0x2028 || c == 0x2029 || c == 0xFEFF;
}

// Full-width ASCII forms (an input method's digits and "＠") as their ASCII selves.
char32_t Narrow(char32_t c) {
    return c >= 0xFF01 && c <= 0xFF5E ? c - 0xFEE0 : c;
}

bool IsAsciiAlnum(char32_t c) {
    c = Narrow(c);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Full-width digits count too: U+FF17 less 0xFEE0 is 0x37, the ASCII "7".
bool IsDigit(char32_t c) {
    c = Narrow(c);
    return c >= '0' && c <= '9';
}

bool Is(char32_t c, char ascii) {
    return Narrow(c) == static_cast<char32_t>(ascii);
}

bool IsLocalPart(char32_t c) {
    return IsAsciiAlnum(c) || Is(c, '.') || Is(c, '_') || Is(c, '%') || Is(c, '+') || Is(c, '-');
}

bool IsDomainPart(char32_t c) {
    return IsAsciiAlnum(c) || Is(c, '.') || Is(c, '-');
}

bool IsPhoneSeparator(char32_t c) {
    return c == ' ' || Is(c, '-') || Is(c, '.') || Is(c, '(') || Is(c, ')');
}

Text Collapse(const Text& text) {
    Text out;
    bool blank = false;
    for (char32_t c : text) {
        if (IsBlank(c)) {
            // A blank is only noted here and written before the next visible character. Leading
            // blanks are dropped because `out` is still empty, and trailing ones because nothing
            // follows.
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.push_back(c);
    }
    return out;
}

// The end of the address whose "@" is at `at`, or 0 when there is none: a local part before
// it, and a domain of two labels or more after it, the last of at least two characters.
size_t EmailEnd(const Text& t, size_t start, size_t at) {
    if (start == at) return 0;
    size_t end = at + 1;
    while (end < t.size() && IsDomainPart(t[end])) ++end;
    while (end > at + 1 && (Is(t[end - 1], '.') || Is(t[end - 1], '-'))) --end;
    size_t lastDot = end;
    for (size_t i = at + 1; i < end; ++i) {
        if (Is(t[i], '.')) lastDot = i;
    }
    if (lastDot == end || lastDot == at + 1 || end - lastDot - 1 < 2) return 0;
    return end;
}

// Copies as it goes and looks backwards only at an "@"; the local part is by then in `out` and has
// to be taken off again.
Text MaskEmails(const Text& t) {
    Text out;
    size_t masked = 0;  // the end of the last address masked
    for (size_t i = 0; i < t.size(); ++i) {
        if (!Is(t[i], '@')) {
            out.push_back(t[i]);
            continue;
        }
        // The walk back stops at the end of the last masked address. Everything after that point
        // was copied one for one, which is what makes the resize below remove exactly the local
        // part.
        size_t start = i;
        while (start > masked && IsLocalPart(t[start - 1])) --start;
        const size_t end = EmailEnd(t, start, i);
        if (end == 0) {
            out.push_back(t[i]);
            continue;
        }
        out.resize(out.size() - (i - start));  // the local part, already copied
        Append(out, kEmailMask);
        masked = end;
        // The loop's own ++i then lands on the first character after the address.
        i = end - 1;
    }
    return out;
}

// Digit groups from `from`: each group's [begin, end), joined by one or two separators.
std::vector<std::pair<size_t, size_t>> DigitGroups(const Text& t, size_t from) {
    std::vector<std::pair<size_t, size_t>> groups;
    size_t i = from;
    while (i < t.size() && IsDigit(t[i])) {
        const size_t begin = i;
        while (i < t.size() && IsDigit(t[i])) ++i;
        groups.emplace_back(begin, i);
        // Two separators are allowed so that ") " in "(010) 12345678" still joins its groups.
        // Separators with no digit after them stay outside the last group.
        size_t next = i;
        while (next < t.size() && next - i < 2 && IsPhoneSeparator(t[next])) ++next;
        if (next == i || next >= t.size() || !IsDigit(t[next])) break;
        i = next;
    }
    return groups;
}

// Groups [first, first + 3) read as a date: 4 digits, then 1-2 and 1-2, joined twice by the
// same single hyphen or dot. (A slash joins no phone number, so 2024/05/01 never is one.)
bool IsDate(const Text& t, const std::vector<std::pair<size_t, size_t>>& g, size_t first) {
    if (first + 3 > g.size()) return false;
    auto length = [&](size_t k) { return g[first + k].second - g[first + k].first; };
    if (length(0) != 4 || length(1) < 1 || length(1) > 2 || length(2) < 1 || length(2) > 2)
        return false;
    if (g[first + 1].first - g[first].second != 1 || g[first + 2].first - g[first + 1].second != 1)
        return false;
    // The checks above leave exactly one character between the groups, and this is it. Mixed joins
    // such as 2024-05.01 are no date.
    const char32_t a = Narrow(t[g[first].second]);
    const char32_t b = Narrow(t[g[first + 1].second]);
    return a == b && (a == '-' || a == '.');
}

// Takes each chain of digit groups as a whole. In "2024-05-01 13800138000" the first three groups
// are copied as a date, and the 11 digits left are masked.
Text MaskPhones(const Text& t) {
    Text out;
    size_t i = 0;
    while (i < t.size()) {
        const bool digitStart = IsDigit(t[i]) && (i == 0 || !IsDigit(t[i - 1]));
        if (!digitStart) {
            out.push_back(t[i++]);
            continue;
        }
        const auto groups = DigitGroups(t, i);
        size_t first = 0;
        while (IsDate(t, groups, first)) {
            for (size_t k = i; k < groups[first + 2].second; ++k) out.push_back(t[k]);
            i = groups[first + 2].second;
            first += 3;
            if (first == groups.size()) break;
            for (; i < groups[first].first; ++i) out.push_back(t[i]);
        }
        // The chain held nothing but dates, all copied already, and i stands behind the last one.
        if (first == groups.size()) continue;
        size_t digits = 0;
        for (size_t k = first; k < groups.size(); ++k) digits += groups[k].second - groups[k].first;
        const size_t end = groups.back().second;
        // Too few digits: the rest of the chain is copied as it was, so "2024-05-01 100" stays
        // whole.
        if (digits < kPhoneDigits) {
            for (; i < end; ++i) out.push_back(t[i]);
            continue;
        }
        // A "+" or "(" just before the number belongs to it, and so does the ")" closing it.
        bool opened = false;
        // These characters were copied before the number was recognised, so they are taken back
        // from `out`, two at most, as in "(+".
        for (int k = 0; k < 2 && !out.empty() && (Is(out.back(), '+') || Is(out.back(), '('));
             ++k) {
            opened = opened || Is(out.back(), '(');
            out.pop_back();
        }
        Append(out, kPhoneMask);
        i = end;
        // The ")" is dropped only when its "(" was, so "(13800138000)" leaves just the mask, while
        // a lone ")" after a number stays.
        if (opened && i < t.size() && Is(t[i], ')')) ++i;
    }
    return out;
}

}  // namespace

std::string KeptText(std::string_view text) {
    Text kept = MaskPhones(MaskEmails(Collapse(Decode(text))));
    if (kept.size() > kKeptCharacters) {
        // Leaves one place for the ellipsis: 250 characters become 199 and the "…", or fewer when
        // the cut falls behind a space.
        kept.resize(kKeptCharacters - 1);
        while (!kept.empty() && kept.back() == ' ') kept.pop_back();
        kept.push_back(kEllipsis);
    }
    std::string out;
    out.reserve(kept.size() * 3);
    for (char32_t c : kept) Encode(c, out);
    return out;
}

}  // namespace insights
