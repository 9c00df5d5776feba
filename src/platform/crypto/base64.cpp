/*
 * Converts bytes to Base64 text and back. Encoding packs three bytes into 24 bits and looks up
 * four six-bit symbols; decoding reverses this one quantum at a time through a 256-entry table.
 * The alphabet argument picks the lookup table on either side, and decoding gives up at the first
 * breach of the format with an offset in the error.
 */
#include "platform/crypto/base64.hpp"

#include <array>
#include <cstdint>

namespace zv::crypto {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kPad = '=';
// Lies outside the symbol values 0 to 63, so it can mark bytes that are not in the alphabet, "="
// and line breaks among them.
constexpr uint8_t kInvalid = 0xff;

std::string_view Table(Base64Alphabet alphabet) {
    return alphabet == Base64Alphabet::UrlSafe ? kUrlSafe : kStandard;
}

std::array<uint8_t, 256> ReverseTable(std::string_view table) {
    std::array<uint8_t, 256> out{};
    out.fill(kInvalid);
    // The cast keeps the index within 0 to 255 where char is signed.
    for (size_t i = 0; i < table.size(); ++i) out[static_cast<uint8_t>(table[i])] = uint8_t(i);
    return out;
}

const std::array<uint8_t, 256>& Reverse(Base64Alphabet alphabet) {
    // Both tables are built on the first call and then shared; C++ makes the initialisation of
    // local statics thread-safe.
    static const auto standard = ReverseTable(kStandard);
    static const auto urlSafe = ReverseTable(kUrlSafe);
    return alphabet == Base64Alphabet::UrlSafe ? urlSafe : standard;
}

Error Illegal(size_t offset) {
    return Error("illegal base64 data at input byte " + std::to_string(offset));
}

bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

std::string Base64Encode(std::string_view data, Base64Alphabet alphabet, Base64Padding padding) {
    const std::string_view table = Table(alphabet);
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8 |
                     uint8_t(data[i + 2]);
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += table[v & 63];
    }
    const size_t rest = data.size() - i;
    // One or two bytes remain. "M" (0x4d) gives the six-bit values 19 and 16, so "TQ", and two
    // pads complete the four symbols: "TQ==".
    if (rest > 0) {
        uint32_t v = uint32_t(uint8_t(data[i])) << 16;
        if (rest == 2) v |= uint32_t(uint8_t(data[i + 1])) << 8;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        if (rest == 2) out += table[v >> 6 & 63];
        if (padding == Base64Padding::Padded) out.append(3 - rest, kPad);
    }
    return out;
}

Result<std::string> Base64Decode(std::string_view text, Base64Alphabet alphabet,
                                 Base64Padding padding) {
    const bool padded = padding == Base64Padding::Padded;
    const auto& reverse = Reverse(alphabet);
    std::string out;
    out.reserve(text.size() / 4 * 3);
    size_t si = 0;
    while (true) {
        // One quantum: up to four symbols, fewer only when padding ends the input.
        uint8_t sym[4] = {0, 0, 0, 0};
        size_t count = 0;
        bool finished = false;
        while (count < 4) {
            if (si == text.size()) {
                if (count == 0) return out;
                // A single symbol holds six bits, less than a byte, so it is refused even when
                // unpadded; "TQ" without pads fails only in padded mode, at offset 0.
                if (padded || count == 1) return Illegal(si - count);  // a short tail
                finished = true;
                break;
            }
            const char c = text[si++];
            const uint8_t v = reverse[static_cast<uint8_t>(c)];
            if (v != kInvalid) {
                sym[count++] = v;
                continue;
            }
            if (IsLineBreak(c)) continue;
            // A pad can stand only in third or fourth place, as the first byte needs two symbols.
            if (!padded || c != kPad || count < 2) return Illegal(si - 1);
            if (count == 2) {
                // "==" expected: the second "=" may follow line breaks.
                while (si < text.size() && IsLineBreak(text[si])) ++si;
                if (si == text.size()) return Illegal(text.size());
                if (text[si] != kPad) return Illegal(si - 1);
                ++si;
            }
            while (si < text.size() && IsLineBreak(text[si])) ++si;
            if (si < text.size()) return Illegal(si);  // data after the padding
            finished = true;
            break;
        }
        const uint32_t v =
            uint32_t(sym[0]) << 18 | uint32_t(sym[1]) << 12 | uint32_t(sym[2]) << 6 | sym[3];
        // Two symbols carry one byte, three carry two and four carry three; symbols that were not
        // read stay zero.
        out += char(v >> 16 & 0xff);
        if (count >= 3) out += char(v >> 8 & 0xff);
        if (count == 4) out += char(v & 0xff);
        if (finished) return out;
    }
}

}  // namespace zv::crypto
