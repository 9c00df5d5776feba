/*
 * Masks email addresses and phone numbers for display and puts the ingress prefix before relative
 * paths. An address without "@" or a number of another length comes back unchanged, not as an
 * error.
 */
#include "utils/formatUtils/format_utils.hpp"

#include "platform/core/utf8.hpp"

namespace formatUtils {
namespace {

constexpr std::string_view kIngressPrefix = "/zv/";
constexpr size_t kPhoneLength = 11;

// Counted by characters, not bytes, so that a mask never cuts one in two.
struct Characters {
    size_t count = 0;
    size_t lastStart = 0;  // byte offset of the last one
};

// For empty text both fields stay 0, so check count before using lastStart as a character's
// position.
Characters CountCharacters(std::string_view text) {
    Characters c;
    for (size_t i = 0; i < text.size(); i += zv::core::Utf8CharLength(text, i)) {
        ++c.count;
        c.lastStart = i;
    }
    return c;
}

}  // namespace

std::string HideEmail(std::string_view email) {
    const size_t at = email.find('@');
    if (at == std::string_view::npos) return std::string(email);
    const std::string_view local = email.substr(0, at);
    const std::string_view rest = email.substr(at);
    // With nothing before the "@", only the last character of the whole address is shown:
    // "@example.com" becomes "*@m".
    if (local.empty()) return "*@" + std::string(email.substr(CountCharacters(email).lastStart));
    const Characters chars = CountCharacters(local);
    // The general rule below keeps the last character, which would show a one-character name in
    // full.
    if (chars.count == 1) return "*" + std::string(rest);
    return std::string(chars.count - 1, '*') + std::string(local.substr(chars.lastStart)) +
           std::string(rest);
}

std::string HidePhoneNumber(std::string_view phoneNumber) {
    if (phoneNumber.size() != kPhoneLength) return std::string(phoneNumber);
    // Three leading and four trailing bytes stay: "12345678901" becomes "123****8901".
    return std::string(phoneNumber.substr(0, 3)) + "****" +
           std::string(phoneNumber.substr(kPhoneLength - 4));
}

std::string AddIngressPathPrefix(std::string_view str) {
    if (str.empty()) return {};
    return std::string(kIngressPrefix) + std::string(str);
}

}  // namespace formatUtils
