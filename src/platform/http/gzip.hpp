#pragma once
// Answer compression with pooled compressors.
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/context.hpp"

namespace zv::http {

struct GzipOptions {
    int level = -1;  // zlib's default compression
    std::vector<std::string> excludedExtensions = {".png", ".gif", ".jpeg", ".jpg"};
};

// Compresses the answer of the rest of the chain when the client accepts gzip.
Handler Gzip(GzipOptions options = {});

// One-shot gzip of a buffer with a pooled compressor (exposed for tests).
std::string GzipCompress(std::string_view data, int level = -1);

}  // namespace zv::http
