#pragma once
// Serving a folder: content type from the file name, conditional and range requests, a folder
// answered with its index.html or (when allowed) a listing, and no way out of the root.
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/context.hpp"

namespace zv::http {

// The handler of a catch-all route "<prefix>/*filepath" over the folder root. Missing files
// get the notFound answer.
Handler StaticHandler(std::string root, bool listDirectories, Handler notFound);

// The handler of a route that always answers one file.
Handler FileHandler(std::string path, Handler notFound);

// Cleans a request path into a relative path inside the root: "." and ".." resolved as in
// "/"-rooted paths (so nothing climbs above the root). Empty optional for names that are
// never served (backslashes, NUL bytes).
std::optional<std::string> CleanRelativePath(std::string_view requestPath);

}  // namespace zv::http
