#pragma once
// What the fuzz targets share: a property that fails stops the run with its text and place, and
// inputs the server reads from a file are written to one the way it keeps request bodies.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/http/temporary_file.hpp"

namespace fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    std::abort();
}

// A private file holding bytes, removed when it goes out of scope.
inline zv::http::TemporaryFile WriteTemporary(std::string_view bytes) {
    const char* tmp = std::getenv("TMPDIR");
    auto file = zv::http::TemporaryFile::Create(std::string(tmp ? tmp : "/tmp") + "/zv-fuzz");
    if (!file) Fail("a temporary file can be created", __FILE__, __LINE__);
    while (!bytes.empty()) {
        ssize_t n = ::write(file->fd(), bytes.data(), bytes.size());
        if (n <= 0) Fail("the temporary file takes the input", __FILE__, __LINE__);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return std::move(*file);
}

}  // namespace fuzz

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::fuzz::Fail(#cond, __FILE__, __LINE__))
