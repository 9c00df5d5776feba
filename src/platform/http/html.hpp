#pragma once
#include <string>
#include <string_view>

namespace zv::http {

// Escapes the five characters that matter in HTML text and attribute values.
std::string HtmlEscape(std::string_view text);

}  // namespace zv::http
