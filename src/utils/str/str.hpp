#pragma once
#include <string>

namespace utils {

// n upper-case letters A to Z from a generator seeded anew with the clock at every call.
std::string RandString(int n);

}  // namespace utils
