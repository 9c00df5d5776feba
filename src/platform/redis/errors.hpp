#pragma once
// Recognising a few server error texts by their leading words.
#include <string_view>

namespace zv::redis {

// EVALSHA of a script the server does not hold.
inline bool IsNoScript(std::string_view text) {
    return text.starts_with("NOSCRIPT");
}

// AUTH sent to a server that has no password: Redis 6 and later answer
// "ERR AUTH <password> called without any password configured ...", older ones
// "ERR Client sent AUTH, but no password is set".
inline bool IsAuthWithoutPassword(std::string_view text) {
    return text == "ERR Client sent AUTH, but no password is set" ||
           (text.starts_with("ERR AUTH") &&
            text.find("called without any password configured") != std::string_view::npos);
}

}  // namespace zv::redis
