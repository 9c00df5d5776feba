/*
 * Turns JSON text into a document in two passes. A flat scan first measures nesting without
 * recursion, and only text within the bound reaches the nlohmann parser, whose exceptions become
 * error results.
 */
#include "platform/json/parse.hpp"

#include <string>

namespace zv::json {
namespace {

// Line and column start at 1, and columns count bytes, so a multi-byte UTF-8 character advances
// the column by more than one.
std::string Position(std::string_view text, size_t offset) {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

size_t FindExcessNesting(std::string_view text, size_t maxDepth) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so \" does not end the string and brackets after it
                // stay uncounted.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > maxDepth) return i;
                break;
            case ']':
            case '}':
                // A stray closer must not wrap the unsigned depth; the parser rejects such text
                // later.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return std::string_view::npos;
}

Result<nlohmann::json> Parse(std::string_view text, size_t maxDepth) {
    if (size_t at = FindExcessNesting(text, maxDepth); at != std::string_view::npos) {
        return Error("parse error at " + Position(text, at) + ": nesting deeper than " +
                     std::to_string(maxDepth) + " levels");
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        std::string reason = e.what();
        // "[json.exception.parse_error.101] parse error at ..." → "parse error at ..."
        if (auto close = reason.find("] "); reason.starts_with("[json.") && close != reason.npos)
            reason.erase(0, close + 2);
        return Error(reason);
    }
}

}  // namespace zv::json
