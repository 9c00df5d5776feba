#pragma once
// Header names, methods and tokens compare without regard to ASCII case.
#include <strings.h>
#include <string_view>

namespace zv::http {

inline bool IEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zv::http
