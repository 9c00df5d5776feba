#pragma once
// multipart/form-data bodies kept in a file, read without holding them in memory: text fields
// are read into memory (bounded), file parts are only located within the body file.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/io/file.hpp"

namespace zv::http {

struct MultipartLimits {
    size_t maxParts = 64;
    size_t maxHeaderBytes = 16 * 1024;  // of one part's header block
    size_t maxValueBytes = 1 << 20;     // of all text fields together
};

// A file part: the client's file name and where its content lies in the body file.
struct MultipartFile {
    std::string field;
    std::string fileName;  // the last element of the name the client sent
    std::string contentType;
    uint64_t offset = 0;
    uint64_t size = 0;
};

struct MultipartForm {
    std::vector<std::pair<std::string, std::string>> values;  // text fields, in order
    std::vector<MultipartFile> files;

    // The first text field or file part of a name; null when there is none.
    const std::string* Value(std::string_view name) const;
    const MultipartFile* File(std::string_view name) const;
};

// The boundary parameter of a multipart/form-data content type; empty when the type is
// another one or has no usable boundary.
std::string MultipartBoundary(std::string_view contentType);

// Reads the parts of a body. A body without its boundary, a part without headers or with a
// malformed header, and a body that ends before the closing boundary are errors whose text
// starts with "multipart: ".
Result<MultipartForm> ParseMultipart(const io::File& body, std::string_view boundary,
                                     const MultipartLimits& limits = {});

}  // namespace zv::http
