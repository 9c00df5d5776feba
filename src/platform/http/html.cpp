/*
 * Replaces the characters special to HTML with character references, in one pass over the text.
 */
#include "platform/http/html.hpp"

namespace zv::http {

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                // Inserted references are not scanned again, so "<" gives "&lt;" and not
                // "&amp;lt;".
                out += "&amp;";
                break;
            case '"':
                out += "&#34;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace zv::http
