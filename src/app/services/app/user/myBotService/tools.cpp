/*
 * Fills text templates from a parsed JSON answer and finds lists inside it. A template is first
 * brought to one placeholder spelling, then scanned from left to right; each path is split at its
 * dots and walked through the answer. Nothing here keeps state between calls except the compiled
 * pattern. The lookup functions return pointers into the answer, so the answer must outlive them
 * and stay unchanged while they are in use.
 */
#include "app/services/app/user/myBotService/tools.hpp"

#include <re2/re2.h>

#include <limits>

#include "platform/json/value_text.hpp"
#include "platform/log/diagnostics.hpp"

namespace user::myBotService {
namespace {

// Goes on behind each hit, so inserted text is never searched again. The searched text must not be
// empty: an empty one is found at every position without moving on, and the loop would not end.
std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out.append(to);
    }
    out.append(text, pos, std::string::npos);
    return out;
}

// Keeps empty pieces: "a..b" split at the dot gives "a", "" and "b". An empty text gives one empty
// piece, so the result has at least one element.
std::vector<std::string> Split(std::string_view text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t hit; (hit = text.find(sep, start)) != std::string_view::npos; start = hit + 1) {
        parts.emplace_back(text.substr(start, hit - start));
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

std::string Join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.append(sep);
        out += items[i];
    }
    return out;
}

std::string ListForm(const std::vector<std::string>& items) {
    return "[" + Join(items, " ") + "]";
}

// The result is a view into the given text and lives no longer than it. A text made up only of the
// stripped characters gives an empty view.
std::string_view Trim(std::string_view text, std::string_view chars) {
    size_t first = text.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(chars);
    return text.substr(first, last - first + 1);
}

// Both optional and plain placeholders as {{path}}.
std::string Normalised(const std::string& text) {
    // The question mark has to go first: "{{?.a}}" becomes "{{.a}}" and then "{{a}}". In the other
    // order the dot would be left in front of the path.
    return ReplaceAll(ReplaceAll(text, "{{?", "{{"), "{{.", "{{");
}

// Calls each(start, length, path) for every {{path}} of a normalised template, in order.
template <class Each>
void EachPlaceholder(const std::string& normalised, Each each) {
    // A path is made of ASCII letters, digits, underscores and dots. Braces around anything else,
    // such as a blank, do not match and stay in the text as they are.
    static const RE2 placeholder(R"(\{\{([\w\.]+)\}\})");
    const re2::StringPiece input(normalised);
    re2::StringPiece match;
    size_t pos = 0;
    while (pos < input.size() &&
           placeholder.Match(input, pos, input.size(), RE2::UNANCHORED, &match, 1)) {
        const auto start = static_cast<size_t>(match.data() - input.data());
        // The match includes the braces, two at each end: "{{a.b}}" has 7 characters, of which the
        // 3 from offset 2 are the path.
        each(start, match.size(), std::string(match.data() + 2, match.size() - 4));
        pos = start + match.size();
    }
}

}  // namespace

FilledText myReplaceAll(const std::string& text, const nlohmann::json& answer) {
    const std::string normalised = Normalised(text);
    zv::log::Diagnostic("替换的串为51545315：", normalised);

    std::string filled;
    filled.reserve(normalised.size());
    std::vector<std::string> missing;
    size_t pos = 0;
    // Copies the literal text before each placeholder, then the value. This relies on the
    // placeholders arriving in order and without overlap; the rest behind the last one is appended
    // after the scan.
    EachPlaceholder(normalised, [&](size_t start, size_t length, std::string path) {
        filled.append(normalised, pos, start - pos);
        const nlohmann::json* value = getFieldValue(answer, Split(path, '.'));
        // A JSON null counts as missing, just like a path that leads nowhere.
        if (value != nullptr && !value->is_null()) {
            filled += zv::json::FormatValue(*value);
        } else {
            // The marker is built before the path is moved into the list of missing ones; the
            // other way round it would show an empty path.
            filled += "[{{." + path + "}}字段不存在]";
            missing.push_back(std::move(path));
        }
        pos = start + length;
    });
    filled.append(normalised, pos, std::string::npos);

    zv::log::Diagnostic("解析失败的数组为", ListForm(missing));
    std::vector<std::string> required;
    for (const auto& path : missing) {
        // A path written optional anywhere in the original template is exempt everywhere.
        const std::string optional = "{{?." + path + "}}";
        zv::log::Diagnostic("执行校验的字符串为：", optional + " 总字符串为： " + text);
        // The search runs on the original text, since the normalised one no longer has the
        // question marks. A path missing at two places is listed twice.
        if (text.find(optional) == std::string::npos) required.push_back("[" + path + "]");
    }
    zv::log::Diagnostic("必需解析的值为", ListForm(missing));

    // The filled text is returned in both cases, so a caller can still show it beside the error.
    if (required.empty()) return {std::move(filled), std::nullopt};
    zv::log::DiagnosticLine("执行myReplaceAll有字段没有解析出来");
    return {std::move(filled), zv::Error("<span style='color:red;'>返回格式中未包含这些字段：" +
                                         Join(required, ", ") + "</span><br><br>")};
}

std::vector<std::vector<std::string>> placeholderPaths(const std::string& text) {
    std::vector<std::vector<std::string>> paths;
    EachPlaceholder(Normalised(text), [&paths](size_t, size_t, const std::string& path) {
        paths.push_back(Split(path, '.'));
    });
    return paths;
}

std::vector<std::string> slicePath(const std::string& targetFieldName) {
    // The inner trim strips the opening braces and the leading dot, the outer one the closing
    // braces: "{{.data.list}}" becomes "data.list}}", then "data.list", which splits into "data"
    // and "list".
    return Split(Trim(Trim(targetFieldName, "{."), "}"), '.');
}

std::vector<const nlohmann::json*> getSlice(const std::string& targetFieldName,
                                            const nlohmann::json& answer) {
    const nlohmann::json* list = getFieldValueSlice(answer, slicePath(targetFieldName));
    // A path that leads nowhere and a value that is not a list both give no elements; a caller
    // cannot tell them from an empty list.
    if (list == nullptr || !list->is_array()) return {};
    std::vector<const nlohmann::json*> elements;
    elements.reserve(list->size());
    for (const auto& element : *list) elements.push_back(&element);
    return elements;
}

const nlohmann::json* getFieldValue(const nlohmann::json& value,
                                    std::span<const std::string> segments) {
    const nlohmann::json* current = &value;
    // Each segment goes one level down. With no segments the starting value itself is the result.
    for (const std::string& segment : segments) {
        if (current->is_array()) {
            int64_t index = getIndex(segment);
            // The test for negative numbers also covers the -1 that getIndex gives for a segment
            // without a usable number.
            if (index < 0 || static_cast<uint64_t>(index) >= current->size()) return nullptr;
            current = &(*current)[static_cast<size_t>(index)];
        } else if (current->is_object()) {
            auto it = current->find(segment);
            if (it == current->end()) return nullptr;
            current = &*it;
        } else {
            // A text, number, boolean or null has no members, so a path that goes on below it
            // fails.
            return nullptr;
        }
    }
    return current;
}

const nlohmann::json* getFieldValueSlice(const nlohmann::json& value,
                                         std::span<const std::string> segments) {
    // Without segments the value is returned before its type is checked.
    if (segments.empty()) return &value;
    if (!value.is_object()) return nullptr;
    auto it = value.find(segments.front());
    if (it == value.end()) return nullptr;
    // Only the first step insists on an object; the rest may pass through lists too, as in
    // "data.0.items".
    return getFieldValue(*it, segments.subspan(1));
}

int64_t getIndex(const std::string& segment) {
    size_t i = 0;
    bool negative = false;
    if (i < segment.size() && (segment[i] == '+' || segment[i] == '-')) {
        negative = segment[i] == '-';
        ++i;
    }
    // At least one digit must follow the optional sign, so "abc", "-" and an empty segment give
    // -1.
    if (i >= segment.size() || segment[i] < '0' || segment[i] > '9') return -1;
    int64_t n = 0;
    for (; i < segment.size() && segment[i] >= '0' && segment[i] <= '9'; ++i) {
        int digit = segment[i] - '0';
        // Tested before multiplying, because signed overflow is undefined. With n at
        // 922337203685477580 a further 7 just fits the largest int64_t, while an 8 gives -1.
        if (n > (std::numeric_limits<int64_t>::max() - digit) / 10) return -1;  // too large
        n = n * 10 + digit;
    }
    return negative ? -n : n;
}

}  // namespace user::myBotService
