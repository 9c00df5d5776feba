/*
 * Turns the variant held by a Value into an integer, a double, a truth value, plain text or an SQL
 * literal, and renders a statement with its values filled in. Each conversion visits the same data
 * and picks its branch by the held type at compile time. For the statement log, InlineValues walks
 * the SQL, asks literal() for the text of each value it places, and literal() in turn hands
 * strings to QuoteText. Secrets are masked in literal() alone, so the asText() overloads still
 * return them in full.
 */
#include "platform/db/value.hpp"

#include <utility>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/log/escape.hpp"

namespace zv::db {

int64_t Value::asInt() const {
    return std::visit(
        [](const auto& v) -> int64_t {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Null>) {
                return 0;
            } else if constexpr (std::is_same_v<V, std::string>) {
                // Starts at 0 because from_chars leaves it untouched when no number leads the text
                // or the number is out of range. "12abc" gives 12, "abc" gives 0.
                int64_t out = 0;
                std::from_chars(v.data(), v.data() + v.size(), out);
                return out;
            } else {
                // A double loses its fraction here, so 2.9 gives 2 and -2.9 gives -2.
                return static_cast<int64_t>(v);
            }
        },
        data_);
}

double Value::asDouble() const {
    return std::visit(
        [](const auto& v) -> double {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Null>) {
                return 0;
            } else if constexpr (std::is_same_v<V, std::string>) {
                return std::strtod(v.c_str(), nullptr);
            } else {
                return static_cast<double>(v);
            }
        },
        data_);
}

bool Value::asBool() const {
    // Text is true only for these two spellings: "2" is false here although asInt() reads it as 2.
    if (auto* s = std::get_if<std::string>(&data_)) return *s == "1" || *s == "true";
    // The second test catches fractions: 0.5 is 0 as an integer but still counts as true. NULL is
    // 0 in both, hence false.
    return asInt() != 0 || asDouble() != 0;
}

std::string Value::asText() && {
    if (auto* text = std::get_if<std::string>(&data_)) return std::move(*text);
    return std::as_const(*this).asText();
}

std::string Value::asText() const& {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Null>) {
                return {};
            } else if constexpr (std::is_same_v<V, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<V, bool>) {
                // Written as a digit, which asInt() and asBool() can both read back; literal()
                // writes the words instead.
                return v ? "1" : "0";
            } else if constexpr (std::is_same_v<V, double>) {
                char buf[32];
                // 17 significant digits are enough to read the same double back, at the price of
                // longer text: 0.1 becomes 0.10000000000000001.
                std::snprintf(buf, sizeof buf, "%.17g", v);
                return buf;
            } else {
                return std::to_string(v);
            }
        },
        data_);
}

std::string Value::literal() const {
    // Tested before the type, so even a secret NULL shows as the mask and its absence is not
    // revealed.
    if (secret_) return "'***'";
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Null>) {
                return "NULL";
            } else if constexpr (std::is_same_v<V, std::string>) {
                return QuoteText(v);
            } else if constexpr (std::is_same_v<V, bool>) {
                return v ? "true" : "false";
            } else if constexpr (std::is_same_v<V, double>) {
                char buf[32];
                // Gives the shortest text that reads back as the same double, so 0.1 stays 0.1. No
                // terminator is written, which is why the string is built up to r.ptr.
                std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
                return std::string(buf, r.ptr);
            } else {
                return std::to_string(v);
            }
        },
        data_);
}

std::string QuoteText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        switch (c) {
            case '\'':
                out += "\\'";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\0':
                out += "\\0";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\x1a':
                out += "\\Z";
                break;
            default:
                out += c;
        }
    }
    out += '\'';
    return out;
}

std::string InlineValues(std::string_view sql, const Args& args) {
    std::string out;
    out.reserve(sql.size() + args.size() * 8);
    // Index of the next value to place. With the single value 5, "a = ? AND b = '?'" becomes "a =
    // 5 AND b = '?'".
    size_t next = 0;
    // The quote character that is open, or 0 outside quotes; only the same character closes it.
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (quote != 0) {
            out += c;
            if (c == '\\' && i + 1 < sql.size()) {
                // The character after a backslash is copied unexamined, so the \' in 'it\'s ?'
                // does not end the string and its ? stays as it is.
                out += sql[++i];
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            out += c;
        } else if (c == '?' && next < args.size()) {
            // A value's text is the client's: escaped so that it cannot break the log line.
            zv::log::AppendEscaped(out, args[next++].literal());
        } else {
            // Also takes a ? for which no value is left, which is copied unchanged.
            out += c;
        }
    }
    return out;
}

}  // namespace zv::db
