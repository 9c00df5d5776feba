#pragma once
// Strict UTF-8 as every reader of texts here sees it: no overlong forms, no surrogates, nothing
// above U+10FFFF.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zv::core {

// Length of the valid sequence of 2 to 4 bytes starting at s[i], with its code point in cp; 0
// when there is none (an ASCII byte included).
inline size_t Utf8Sequence(std::string_view s, size_t i, uint32_t& cp) {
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

// Bytes of the character at s[i]: its sequence, or the one byte when it starts none (so a text
// that is not UTF-8 still splits into pieces that keep every byte).
inline size_t Utf8CharLength(std::string_view s, size_t i) {
    uint32_t cp = 0;
    const size_t n = Utf8Sequence(s, i, cp);
    return n == 0 ? 1 : n;
}

}  // namespace zv::core
