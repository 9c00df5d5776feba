#pragma once
#include "platform/http/binding.hpp"

namespace utils {

// Eleven-digit mobile numbers with one of the known three-digit prefixes; non-text never passes.
bool ValidateMobile(const zv::http::FieldValue& value);

}  // namespace utils
