#include "platform/log/escape.hpp"

#include <cstdint>

namespace zv::log {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendByte(std::string& out, unsigned char b) {
    switch (b) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
    }
}

void AppendCodePoint(std::string& out, uint32_t cp) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

// Code points that a terminal or viewer acts on instead of showing: C1 controls, U+2028 and
// U+2029 (line breaks to some readers), and the bidirectional embeddings, overrides and
// isolates that reorder what follows them on the line.
bool Hidden(uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

// Length of the valid UTF-8 sequence starting at s[i] (2 to 4 bytes), 0 when there is none;
// overlong forms, surrogates and values past U+10FFFF are invalid.
size_t Sequence(std::string_view s, size_t i, uint32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - i < n) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
    // What is kept goes out in runs, one append each.
    size_t run = 0;
    size_t i = 0;
    while (i < text.size()) {
        // Printable ASCII: 0x20 to 0x7E.
        while (i < text.size() && static_cast<unsigned char>(text[i] - 0x20) < 0x5F) ++i;
        if (i == text.size()) break;
        const auto b = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        const size_t n = b < 0x80 ? 0 : Sequence(text, i, cp);
        if (n != 0 && !Hidden(cp)) {
            i += n;
            continue;
        }
        out.append(text.data() + run, i - run);
        if (n == 0) {
            AppendByte(out, b);
            ++i;
        } else {
            AppendCodePoint(out, cp);
            i += n;
        }
        run = i;
    }
    out.append(text.data() + run, text.size() - run);
}

std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

void AppendEscapedCut(std::string& out, std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) {
        AppendEscaped(out, text);
        return;
    }
    size_t cut = maxBytes;
    // Back to the start of the character that would be split (at most three continuation bytes).
    for (int k = 0; k < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++k)
        --cut;
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = maxBytes;  // not UTF-8
    AppendEscaped(out, text.substr(0, cut));
    out += "… (";
    out += std::to_string(text.size());
    out += " bytes)";
}

}  // namespace zv::log
