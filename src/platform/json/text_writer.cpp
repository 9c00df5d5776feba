/*
 * Appends JSON pieces to a caller's buffer without building a document first. Valid UTF-8 text is
 * escaped in one pass, while text with broken sequences goes through the nlohmann encoder for its
 * replacements and then through the HTML pass. Both passes copy unchanged bytes in runs and break
 * a run only where an escape goes in. Separators between values are left to the caller.
 */
#include "platform/json/text_writer.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

#include "platform/core/utf8.hpp"

namespace zv::json {
namespace {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF): the sequences the
// envelope's encoder keeps unchanged.
bool ValidUtf8(std::string_view s) {
    // ASCII bytes are settled here without a call; a zero length from the sequence check ends the
    // scan as invalid. Empty text is valid.
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
        } else if (const size_t n = zv::core::Utf8Sequence(s, i, cp); n != 0) {
            i += n;
        } else {
            return false;
        }
    }
    return true;
}

void AppendEscaped(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const char* esc = nullptr;
        size_t skip = 0;
        switch (c) {
            case '"':
                esc = "\\\"";
                break;
            case '\\':
                esc = "\\\\";
                break;
            case '\b':
                esc = "\\b";
                break;
            case '\f':
                esc = "\\f";
                break;
            case '\n':
                esc = "\\n";
                break;
            case '\r':
                esc = "\\r";
                break;
            case '\t':
                esc = "\\t";
                break;
            case '<':
                esc = "\\u003c";
                break;
            case '>':
                esc = "\\u003e";
                break;
            case '&':
                esc = "\\u0026";
                break;
            case 0xE2:  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9
                if (i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
                    const auto third = static_cast<unsigned char>(s[i + 2]);
                    if (third == 0xA8 || third == 0xA9) {
                        esc = third == 0xA8 ? "\\u2028" : "\\u2029";
                        skip = 2;
                    }
                }
                break;
            default:
                break;
        }
        if (esc == nullptr && c < 0x20) {
            out.append(s.data() + run, i - run);
            const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(u, sizeof u);
            run = i + 1;
            continue;
        }
        if (esc == nullptr) continue;
        out.append(s.data() + run, i - run);
        out.append(esc);
        // Steps over the separator's other two bytes, so that run starts after the whole sequence.
        i += skip;
        run = i + 1;
    }
    out.append(s.data() + run, s.size() - run);
}

}  // namespace

// Quotes and backslashes pass unchanged, so escapes already present are not doubled. The input
// must not view out's own buffer, which may move as it grows.
void AppendHtmlSafe(std::string& out, std::string_view json) {
    size_t run = 0;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        const char* esc = nullptr;
        if (c == '<') {
            esc = "\\u003c";
        } else if (c == '>') {
            esc = "\\u003e";
        } else if (c == '&') {
            esc = "\\u0026";
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                   (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            esc = json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
        }
        if (esc == nullptr) continue;
        out.append(json.data() + run, i - run);
        out.append(esc);
        if (c == '\xE2') i += 2;
        run = i + 1;
    }
    out.append(json.data() + run, json.size() - run);
}

void AppendString(std::string& out, std::string_view text) {
    out += '"';
    if (ValidUtf8(text)) {
        AppendEscaped(out, text);
    } else {
        // Rare: let the encoder choose the replacements, then escape its output.
        std::string dumped = nlohmann::json(std::string(text))
                                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // A dumped string has its two quotes even when empty, so the cut stays in range; they go
        // because this function writes its own.
        std::string_view inner(dumped);
        inner = inner.substr(1, inner.size() - 2);
        // The encoder escaped quotes, backslashes and controls; the HTML bytes and the two
        // separators are left.
        AppendHtmlSafe(out, inner);
    }
    out += '"';
}

void AppendNumber(std::string& out, int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion fits.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

void AppendNumber(std::string& out, double value) {
    // The library's dump writes a whole double as 3.0 rather than 3, and NaN or an infinity as
    // null.
    out += nlohmann::json(value).dump();
}

void AppendBool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

}  // namespace zv::json
