#include "platform/log/escape.hpp"

#include <cstdint>

#include "platform/core/utf8.hpp"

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
        const size_t n = b < 0x80 ? 0 : zv::core::Utf8Sequence(text, i, cp);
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
