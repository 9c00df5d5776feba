#pragma once
// What a browser may do with what this server sends: one policy for the sites' pages and one
// for stored files, written once here for every route that serves them.
#include <string>
#include <vector>

#include "platform/http/context.hpp"

namespace securityHeaders {

// The sites: their own scripts, styles and calls; remote pictures, video and audio as replies
// show them; no plugin, no base rewriting, framed only by the site itself.
zv::http::Handler Pages();

// The chat's pages: the same policy, framed also by the sites that embed the chat (origins as
// browsers write them, checked when the settings were read).
zv::http::Handler ChatPages(const std::vector<std::string>& embeddingSites);

// Uploaded files: never sniffed into another type, and anything a browser would run (a page,
// an SVG, XML) runs sandboxed in an opaque origin, away from the sites' storage and tokens.
zv::http::Handler StoredFiles();

}  // namespace securityHeaders
