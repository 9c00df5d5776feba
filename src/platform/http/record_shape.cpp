/*
 * Translates a field's comma-separated rules into its shape: "required" forbids the zero value,
 * and the other rules are listed in the description.
 */
#include "platform/http/record_shape.hpp"

namespace zv::http::detail {

bool ApplyRules(json::Shape& shape, std::string_view rules) {
    bool required = false;
    std::string others;
    while (!rules.empty()) {
        const auto comma = rules.find(',');
        const std::string_view rule = rules.substr(0, comma);
        // After the last rule the view becomes empty, which ends the loop.
        rules = comma == std::string_view::npos ? std::string_view{} : rules.substr(comma + 1);
        if (rule.empty()) continue;
        if (rule == "required") {
            required = true;
            shape.notZero = true;
            continue;
        }
        others += (others.empty() ? "" : ", ") + std::string(rule);
    }
    if (!others.empty()) {
        // Added after any description already there, with a space between.
        shape.description += (shape.description.empty() ? "" : " ") +
                             std::string("Also checked by the server's rules: ") + others + ".";
    }
    return required;
}

}  // namespace zv::http::detail
