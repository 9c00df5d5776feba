#pragma once
// Lexical path handling with "/" as separator.
#include <string>
#include <string_view>

namespace zv::io {

// The shortest equivalent path: repeated separators and "." elements dropped, ".." removing
// the element before it (at the root it is dropped); "." for an empty result.
std::string CleanPath(std::string_view path);

// The non-empty elements joined with "/" and cleaned; empty when both are empty.
std::string JoinPath(std::string_view a, std::string_view b);

// The path up to and including its last "/"; empty when it has none.
std::string_view DirPart(std::string_view path);

// Creates a directory and every missing parent; on failure gives errno (0 on success).
int MakeDirs(const std::string& dir, unsigned mode);

}  // namespace zv::io
