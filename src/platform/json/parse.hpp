#pragma once
// JSON text from outside (remote answers, pasted samples, cached rows, token parts) becomes a
// document only when its nesting stays within a bound, so no later walk, copy or print of the
// document can recurse deep enough to exhaust a thread's stack.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/result.hpp"

namespace zv::json {

// Far beyond any real API's answer; a few hundred frames fit every stack the server runs on.
inline constexpr size_t kMaxDepth = 512;

// The document, or the reason there is none: the parser's own message without its exception
// prefix ("parse error at line 1, column 2: ..."), or the nesting bound.
Result<nlohmann::json> Parse(std::string_view text, size_t maxDepth = kMaxDepth);

// Where lists and objects first nest deeper than maxDepth (a byte offset), or npos. Brackets
// inside strings do not count; the text need not be valid JSON.
size_t FindExcessNesting(std::string_view text, size_t maxDepth);

}  // namespace zv::json
