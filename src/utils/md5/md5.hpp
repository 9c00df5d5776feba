#pragma once
#include <string>
#include <string_view>

namespace utils {

// Lower-case hex of b followed by the MD5 digest of str (32 characters when b is empty).
std::string MD5(std::string_view str, std::string_view b = {});

}  // namespace utils
