#pragma once
// Text from outside (paths, headers, addresses, remote answers, failure texts) written into a
// log line so that it cannot end the line or disguise it: control characters (C0, DEL, C1), the
// Unicode line and paragraph separators and the bidirectional overrides become escapes ("\n",
// "\r", "\t", "\xNN", "\uNNNN"), and every byte that is not part of valid UTF-8 becomes "\xNN".
// Valid UTF-8 (Chinese texts) and backslashes stay as they are. Every log writer uses these.
#include <cstddef>
#include <string>
#include <string_view>

namespace zv::log {

void AppendEscaped(std::string& out, std::string_view text);
std::string Escaped(std::string_view text);

// At most maxBytes of text (cut where a character starts), escaped; a longer text is followed by
// "… (N bytes)" with N its whole length.
void AppendEscapedCut(std::string& out, std::string_view text, size_t maxBytes);

}  // namespace zv::log
