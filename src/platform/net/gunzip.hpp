#pragma once
// Inflating a gzip answer body, never beyond a bound.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace zv::net {

inline constexpr const char* kGunzipTooLarge = "gzip: inflated body beyond the bound";

// The inflated bytes; the error kGunzipTooLarge past maxBytes, another text for a broken stream.
Result<std::string> Gunzip(std::string_view compressed, size_t maxBytes);

}  // namespace zv::net
