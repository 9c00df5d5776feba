#pragma once
// Range requests: "bytes=a-b,c-,-n" and the answers they ask for.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::http {

struct ByteRange {
    int64_t start = 0;
    int64_t length = 0;
};

// Parses a Range header against a size. nullopt: malformed or not satisfiable.
std::optional<std::vector<ByteRange>> ParseRange(std::string_view header, int64_t size);

// "bytes a-b/size"
std::string ContentRange(const ByteRange& r, int64_t size);

struct MultipartRanges {
    std::string contentType;  // multipart/byteranges with its boundary
    std::string body;
};
MultipartRanges Multipart(const std::string& bytes, const std::vector<ByteRange>& ranges,
                          const std::string& contentType);

}  // namespace zv::http
