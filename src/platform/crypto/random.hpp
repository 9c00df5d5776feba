#pragma once
// Bytes from the system's cryptographic random source.
#include <string>

#include "platform/core/result.hpp"

namespace zv::crypto {

Result<std::string> RandomBytes(size_t n);

}  // namespace zv::crypto
