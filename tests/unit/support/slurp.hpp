#pragma once
// What a reader gives, or the failure's text, so a comparison shows either.
#include <string>

#include "platform/io/file.hpp"

namespace zvtest {

inline std::string Slurp(zv::io::Reader& r) {
    auto all = zv::io::ReadAll(r);
    return all ? all.value() : "<read failed: " + all.error().what() + ">";
}

}  // namespace zvtest
