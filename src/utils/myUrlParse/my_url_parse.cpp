/*
 * Collects http and https links from a text, in order and with duplicates kept.
 */
#include "utils/myUrlParse/my_url_parse.hpp"

#include <re2/re2.h>

#include "platform/log/diagnostics.hpp"
#include "platform/net/url.hpp"

namespace myUrlParse {

std::vector<std::string> ExtractURLs(const std::string& input) {
    // Compiled once, on the first call. \S+ runs to the next ASCII whitespace, so a comma or
    // Chinese text directly after a link becomes part of the match.
    static const RE2 link(R"(https?://\S+)");
    std::vector<std::string> urls;
    const re2::StringPiece text(input);
    re2::StringPiece match;
    // match points into text, so the pointer difference is its offset. The next search starts
    // where the match ended, also after a skipped URL, and pos always advances because a match is
    // never empty.
    for (size_t pos = 0;
         pos < text.size() && link.Match(text, pos, text.size(), RE2::UNANCHORED, &match, 1);
         pos = static_cast<size_t>(match.data() - text.data()) + match.size()) {
        auto parsed = zv::net::ParseUrl(std::string_view(match.data(), match.size()));
        if (!parsed) {
            zv::log::DiagnosticLine(
                "Warning: Skipping invalid URL: " + std::string(match.data(), match.size()) + " (" +
                parsed.error().what() + ")\n");
            continue;
        }
        urls.push_back(parsed.value().String());
    }
    return urls;
}

}  // namespace myUrlParse
