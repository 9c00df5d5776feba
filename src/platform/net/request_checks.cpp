/*
 * Checks a header before it is sent: the name byte by byte against the token set, the value only
 * for CR, LF and NUL. An error text quotes the name but leaves the value out.
 */
#include "platform/net/request_checks.hpp"

namespace zv::net {

bool IsTokenChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

std::optional<std::string> CheckHeader(const std::string& name, const std::string& value) {
    // An empty name has to fail here, because the loop below would pass it.
    bool nameOk = !name.empty();
    for (unsigned char c : name) nameOk = nameOk && IsTokenChar(c);
    if (!nameOk) return "invalid header field name \"" + name + "\"";
    for (unsigned char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') {
            return "invalid header field value for \"" + name + "\"";
        }
    }
    return std::nullopt;
}

}  // namespace zv::net
