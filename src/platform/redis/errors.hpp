#pragma once
// Recognising a few server error texts by their leading words; and a text of our own.
#include <string_view>

namespace zv::redis {

// A command not sent because the request that wanted it had no time left.
inline constexpr const char* kNoTimeLeftText =
    "redis: the request's deadline passed before the command ran";

// EVALSHA of a script the server does not hold.
inline bool IsNoScript(std::string_view text) {
    return text.starts_with("NOSCRIPT");
}

// A write sent to a replica: the server was the master once and has been demoted.
inline bool IsReadOnly(std::string_view text) {
    return text.starts_with("READONLY");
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
