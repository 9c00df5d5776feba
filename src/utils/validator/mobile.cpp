/*
 * Checks a field value against one RE2 pattern, compiled on the first call and kept for later
 * ones.
 */
#include "utils/validator/mobile.hpp"

#include <re2/re2.h>

namespace utils {

bool ValidateMobile(const zv::http::FieldValue& value) {
    static const RE2 pattern(
        "^(13[0-9]|14[01456879]|15[0-35-9]|16[2567]|17[0-8]|18[0-9]|19[0-35-9])\\d{8}$");
    const auto* text = std::get_if<const std::string*>(&value);
    return text != nullptr && RE2::FullMatch(**text, pattern);
}

}  // namespace utils
