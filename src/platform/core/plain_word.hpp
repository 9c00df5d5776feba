#pragma once
// A word safe to pass on and to log as it is: 1 to maxBytes letters, digits, '-', '_' and '.'.
#include <cstddef>
#include <string_view>

namespace zv::core {

inline bool PlainWord(std::string_view text, size_t maxBytes) {
    if (text.empty() || text.size() > maxBytes) return false;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain) return false;
    }
    return true;
}

}  // namespace zv::core
