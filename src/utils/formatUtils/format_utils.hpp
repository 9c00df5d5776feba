#pragma once
// Display forms of contact data and relative paths; all lengths count bytes.
#include <string>
#include <string_view>

namespace formatUtils {

std::string HideEmail(std::string_view email);
std::string HidePhoneNumber(std::string_view phoneNumber);
std::string AddIngressPathPrefix(std::string_view str);

}  // namespace formatUtils
