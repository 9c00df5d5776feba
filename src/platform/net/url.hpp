#pragma once
// URL references: parsing with escape validation, canonical writing, query escaping.
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace zv::net {

struct Url {
    std::string scheme;  // lower case; empty for a reference without one
    bool hasAuthority = false;
    bool hasUserinfo = false;
    std::string userinfo;  // as written, validated
    std::string host;      // as written with its port, validated
    std::string path;      // as written, escapes validated
    bool hasQuery = false;
    std::string rawQuery;  // exactly as written
    bool hasFragment = false;
    std::string fragment;  // as written, escapes validated

    // Canonical form: host and path with every byte outside their allowed characters
    // percent-encoded (valid existing escapes kept), the query as written.
    std::string String() const;

    // The form sent on a request line: String() without the fragment, and with the bytes of
    // the query that a request line cannot carry (blanks, controls, non-ASCII) percent-encoded.
    std::string RequestForm() const;
};

// Parses a URL reference. Errors read like: parse "http://a%zz": invalid URL escape "%zz".
Result<Url> ParseUrl(std::string_view raw);

// Query-component encoding: blank as "+", every byte but letters, digits and "-_.~" as %XX.
std::string QueryEscape(std::string_view text);

// Percent-encodes every byte but letters, digits, "-._~" and, when keepSlash, "/".
std::string PathEscape(std::string_view text, bool keepSlash = true);

// A local path as the path of a relative link: every byte but the path characters of RFC 3986
// (unreserved, sub-delims, ":", "@", "/") percent-encoded, "%" included; "./" before it when its
// first segment holds a ":".
std::string LinkPathEscape(std::string_view path);

// Double-quoted text with backslash escapes for quotes, backslashes and control bytes.
std::string Quote(std::string_view text);

}  // namespace zv::net
