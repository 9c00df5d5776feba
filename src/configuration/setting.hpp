#pragma once
// A deployment setting in one line: its variable, the field it fills, its default and the form
// its value takes. A list of them drives the reading, the refusals and the unknown-name warning
// (settings.hpp).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/setting_forms.hpp"

namespace configuration {

template <class R>
struct Setting {
    const char* name;
    std::string defaultText;  // taken when the variable is unset or empty
    std::string form;         // what a value must look like, named when one is refused
    std::function<bool(std::string_view, R&)> take;  // false: not of the form
};

// Text of a checked form (forms::kUrl, forms::kHostPort, ...), kept as written.
template <class R>
Setting<R> Checked(const char* name, std::string R::*field, std::string fallback,
                   const forms::Form& form) {
    return {name, std::move(fallback), form.text,
            [field, check = form.check](std::string_view v, R& r) {
                if (!check(v)) return false;
                r.*field = std::string(v);
                return true;
            }};
}

// Any text.
template <class R>
Setting<R> Text(const char* name, std::string R::*field, std::string fallback) {
    return Checked(name, field, std::move(fallback), forms::kAnyText);
}

template <class R>
Setting<R> Whole(const char* name, int64_t R::*field, int64_t fallback, int64_t min, int64_t max) {
    return {name, std::to_string(fallback),
            "a whole decimal number from " + std::to_string(min) + " to " + std::to_string(max),
            [field, min, max](std::string_view v, R& r) {
                auto n = forms::Whole(v, min, max);
                if (n) r.*field = *n;
                return n.has_value();
            }};
}

template <class R>
Setting<R> Flag(const char* name, bool R::*field, bool fallback) {
    return {name, fallback ? "1" : "0", "one of 1, 0, true, false, yes, no, on, off",
            [field](std::string_view v, R& r) {
                auto b = forms::Flag(v);
                if (b) r.*field = *b;
                return b.has_value();
            }};
}

// Comma-separated http:// or https:// URLs.
template <class R>
Setting<R> UrlList(const char* name, std::vector<std::string> R::*field, std::string fallback) {
    return {name, std::move(fallback), "http:// or https:// URLs separated by commas",
            [field](std::string_view v, R& r) {
                auto items = forms::SplitComma(v);
                for (const auto& item : items)
                    if (!forms::HttpUrl(item)) return false;
                r.*field = std::move(items);
                return true;
            }};
}

}  // namespace configuration
