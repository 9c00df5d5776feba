#pragma once
// Entity tags of served files and the conditional request fields that compare them.
#include <cstdint>
#include <string>
#include <string_view>

namespace zv::http {

// A weak tag from the file's size and modification time: the same file may be sent compressed or
// not, so the tag cannot promise the same bytes.
std::string FileEntityTag(int64_t size, int64_t mtimeNs);

// If-None-Match (all its fields joined by commas): true when it is "*" or one of its entity tags
// equals etag by weak comparison. A malformed list matches nothing.
bool NoneMatchHolds(std::string_view field, std::string_view etag);

// An If-Range value that is an entity tag (it begins with a quote or "W/"), not a date.
bool IsEntityTag(std::string_view value);

// Strong comparison: both tags strong and the same.
bool StrongMatch(std::string_view a, std::string_view b);

}  // namespace zv::http
