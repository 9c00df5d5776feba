#pragma once
// JSON text written straight into a buffer, in the form answers use: UTF-8 kept as it is, the
// JSON escapes, and "<", ">", "&", U+2028 and U+2029 written as \u escapes so that the text is
// safe inside HTML. Invalid UTF-8 is replaced by U+FFFD as the envelope's encoder does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::json {

void AppendString(std::string& out, std::string_view text);
// Appends JSON text with "<", ">", "&", U+2028 and U+2029 written as \u escapes; these bytes
// only occur inside strings, so the whole text can be passed.
void AppendHtmlSafe(std::string& out, std::string_view json);
void AppendNumber(std::string& out, int64_t value);
void AppendNumber(std::string& out, double value);
void AppendBool(std::string& out, bool value);

inline void AppendValue(std::string& out, const std::string& v) {
    AppendString(out, v);
}
inline void AppendValue(std::string& out, int64_t v) {
    AppendNumber(out, v);
}
inline void AppendValue(std::string& out, const std::optional<int64_t>& v) {
    if (v) {
        AppendNumber(out, *v);
    } else {
        out += "null";
    }
}
inline void AppendValue(std::string& out, double v) {
    AppendNumber(out, v);
}
inline void AppendValue(std::string& out, bool v) {
    AppendBool(out, v);
}
inline void AppendValue(std::string& out, const std::vector<std::string>& v) {
    char sep = '[';
    for (const auto& text : v) {
        out += sep;
        sep = ',';
        AppendString(out, text);
    }
    out += v.empty() ? "[]" : "]";
}

}  // namespace zv::json
