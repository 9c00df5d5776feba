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

// A multipart/byteranges answer: before range i comes heads[i], after the last comes tail.
struct MultipartPlan {
    std::string contentType;  // multipart/byteranges with its boundary
    std::vector<std::string> heads;
    std::string tail;
};
MultipartPlan PlanMultipart(const std::vector<ByteRange>& ranges, int64_t size,
                            const std::string& contentType);

// The whole multipart body of ranges of bytes held in memory.
std::string MultipartBody(const MultipartPlan& plan, const std::string& bytes,
                          const std::vector<ByteRange>& ranges);

}  // namespace zv::http
