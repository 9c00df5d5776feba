#pragma once
// A deployment setting in one line: its variable, the field it fills, its default, the form its
// value takes, what it means and, for the HTTP server's, the server option it also fills. A list
// of them drives the reading, the refusals, the unknown-name warning (settings.hpp), the server's
// options (server_options.hpp) and the settings page of the docs (settings_page.hpp).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/setting_forms.hpp"

namespace zv::http {
struct ServerOptions;
}

namespace configuration {

template <class R>
struct Setting {
    const char* name;
    std::string defaultText;  // taken when the variable is unset or empty
    std::string form;         // what a value must look like, named when one is refused
    std::function<bool(std::string_view, R&)> take;  // false: not of the form
    std::string help;                                // Markdown, one paragraph
    std::string shownDefault;                        // the page's default when not defaultText
    std::function<void(const R&, zv::http::ServerOptions&)> serve;  // empty: no server option

    // A default too long to print (a built-in list) is named on the settings page instead.
    Setting Shown(std::string text) && {
        shownDefault = std::move(text);
        return std::move(*this);
    }
};

// Text of a checked form (forms::kUrl, forms::kHostPort, ...), kept as written.
template <class R>
Setting<R> Checked(const char* name, std::string R::*field, std::string fallback,
                   const forms::Form& form, std::string help) {
    return {name,
            std::move(fallback),
            form.text,
            [field, check = form.check](std::string_view v, R& r) {
                if (!check(v)) return false;
                r.*field = std::string(v);
                return true;
            },
            std::move(help),
            {},
            {}};
}

// Any text.
template <class R>
Setting<R> Text(const char* name, std::string R::*field, std::string fallback, std::string help) {
    return Checked(name, field, std::move(fallback), forms::kAnyText, std::move(help));
}

template <class R>
Setting<R> Whole(const char* name, int64_t R::*field, int64_t fallback, int64_t min, int64_t max,
                 std::string help) {
    return {name,
            std::to_string(fallback),
            "a whole decimal number from " + std::to_string(min) + " to " + std::to_string(max),
            [field, min, max](std::string_view v, R& r) {
                auto n = forms::Whole(v, min, max);
                if (n) r.*field = *n;
                return n.has_value();
            },
            std::move(help),
            {},
            {}};
}

template <class R>
Setting<R> Flag(const char* name, bool R::*field, bool fallback, std::string help) {
    return {name,
            fallback ? "1" : "0",
            "one of 1, 0, true, false, yes, no, on, off",
            [field](std::string_view v, R& r) {
                auto b = forms::Flag(v);
                if (b) r.*field = *b;
                return b.has_value();
            },
            std::move(help),
            {},
            {}};
}

// Comma-separated http:// or https:// URLs.
template <class R>
Setting<R> UrlList(const char* name, std::vector<std::string> R::*field, std::string fallback,
                   std::string help) {
    return {name,
            std::move(fallback),
            "http:// or https:// URLs separated by commas",
            [field](std::string_view v, R& r) {
                auto items = forms::SplitComma(v);
                for (const auto& item : items)
                    if (!forms::HttpUrl(item)) return false;
                r.*field = std::move(items);
                return true;
            },
            std::move(help),
            {},
            {}};
}

// Comma-separated web origins, kept as browsers compare them (forms::OriginList).
template <class R>
Setting<R> OriginList(const char* name, std::vector<std::string> R::*field, std::string fallback,
                      std::string help) {
    return {name,
            std::move(fallback),
            "origins (http:// or https://, a host and an optional port, no path) separated by "
            "commas",
            [field](std::string_view v, R& r) {
                auto origins = forms::OriginList(v);
                if (origins) r.*field = std::move(*origins);
                return origins.has_value();
            },
            std::move(help),
            {},
            {}};
}

// The same settings when they also fill a server option, converted to the option's type (a
// count to size_t, seconds or milliseconds to their duration), so the server's options come
// from this list too.
template <class R, class V, class T>
Setting<R> Serving(Setting<R> s, V R::*field, T zv::http::ServerOptions::*option) {
    s.serve = [field, option](const R& r, zv::http::ServerOptions& o) { o.*option = T(r.*field); };
    return s;
}

template <class R, class T>
Setting<R> Checked(const char* name, std::string R::*field, std::string fallback,
                   const forms::Form& form, T zv::http::ServerOptions::*option, std::string help) {
    return Serving(Checked(name, field, std::move(fallback), form, std::move(help)), field, option);
}

template <class R, class T>
Setting<R> Text(const char* name, std::string R::*field, std::string fallback,
                T zv::http::ServerOptions::*option, std::string help) {
    return Serving(Text(name, field, std::move(fallback), std::move(help)), field, option);
}

template <class R, class T>
Setting<R> Whole(const char* name, int64_t R::*field, int64_t fallback, int64_t min, int64_t max,
                 T zv::http::ServerOptions::*option, std::string help) {
    return Serving(Whole(name, field, fallback, min, max, std::move(help)), field, option);
}

template <class R, class T>
Setting<R> Flag(const char* name, bool R::*field, bool fallback, T zv::http::ServerOptions::*option,
                std::string help) {
    return Serving(Flag(name, field, fallback, std::move(help)), field, option);
}

}  // namespace configuration
