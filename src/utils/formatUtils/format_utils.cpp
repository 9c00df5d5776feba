#include "utils/formatUtils/format_utils.hpp"

namespace formatUtils {
namespace {

constexpr std::string_view kIngressPrefix = "/zv/";
constexpr size_t kPhoneLength = 11;

// A byte read as the code point of the same value, written in UTF-8.
std::string ByteAsCharacter(unsigned char b) {
    if (b < 0x80) return std::string(1, static_cast<char>(b));
    return {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
}

}  // namespace

std::string HideEmail(std::string_view email) {
    const size_t at = email.find('@');
    if (at == std::string_view::npos) return std::string(email);
    const std::string_view local = email.substr(0, at);
    const std::string_view rest = email.substr(at);
    if (local.empty()) return "*@" + ByteAsCharacter(static_cast<unsigned char>(email.back()));
    if (local.size() == 1) return "*" + std::string(rest);
    return std::string(local.size() - 1, '*') + local.back() + std::string(rest);
}

std::string HidePhoneNumber(std::string_view phoneNumber) {
    if (phoneNumber.size() != kPhoneLength) return std::string(phoneNumber);
    return std::string(phoneNumber.substr(0, 3)) + "****" +
           std::string(phoneNumber.substr(kPhoneLength - 4));
}

std::string AddIngressPathPrefix(std::string_view str) {
    if (str.empty()) return {};
    return std::string(kIngressPrefix) + std::string(str);
}

}  // namespace formatUtils
