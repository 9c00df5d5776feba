/*
 * Checks the parts of a request's head that decide its framing, host and route, and spots chunked
 * bodies that can no longer end properly. The functions keep no state and work on views of the
 * caller's text; only ParseRequestTarget copies, into the strings it returns.
 */
#include "platform/http/request_rules.hpp"

#include "platform/http/header_text.hpp"

namespace zv::http {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool HostChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=%:[]").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

// An empty host passes, so a caller that needs one must test for that itself.
bool ValidHost(std::string_view host) {
    for (unsigned char c : host) {
        if (!HostChar(c)) return false;
    }
    return true;
}

}  // namespace

int TransferEncodingStatus(const std::vector<std::string_view>& values) {
    std::vector<std::string_view> codings;
    // Several fields are read as one list in order, without parameters or empty items: "gzip"
    // followed by "chunked;x=1" gives gzip, chunked and so 501.
    for (std::string_view value : values) {
        while (!value.empty()) {
            auto comma = value.find(',');
            std::string_view item = Trim(value.substr(0, comma));
            value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
            auto semicolon = item.find(';');  // transfer parameters
            item = Trim(item.substr(0, semicolon));
            if (!item.empty()) codings.push_back(item);
        }
    }
    // Looks at the fields, not the codings found, so a field that is present but blank gets 400
    // instead of passing as absent.
    if (values.empty()) return 0;
    if (codings.empty() || !IEquals(codings.back(), "chunked")) return 400;
    for (size_t i = 0; i + 1 < codings.size(); ++i) {
        if (IEquals(codings[i], "chunked")) return 400;  // chunked only once, and last
    }
    return codings.size() == 1 ? 0 : 501;
}

bool HostFieldsAcceptable(const std::vector<std::string_view>& values, bool http11) {
    if (values.size() > 1 || (http11 && values.empty())) return false;
    return values.empty() || ValidHost(Trim(values.front()));
}

std::optional<RequestTarget> ParseRequestTarget(std::string_view target) {
    if (!target.empty() && target.front() == '/') return RequestTarget{std::string(target), {}};
    auto scheme = target.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    std::string_view name = target.substr(0, scheme);
    if (!IEquals(name, "http") && !IEquals(name, "https")) return std::nullopt;
    std::string_view rest = target.substr(scheme + 3);
    auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    if (authority.empty() || !ValidHost(authority)) return std::nullopt;
    std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    // A fragment straight after the authority is refused.
    if (!tail.empty() && tail.front() == '#') return std::nullopt;
    RequestTarget out;
    out.authority = std::string(authority);
    if (tail.empty() || tail.front() == '?') out.originForm.push_back('/');
    out.originForm.append(tail);
    return out;
}

bool ChunkedTailMalformed(std::string_view pending) {
    // This line end closes the chunk before and would otherwise be taken for an empty size line.
    if (pending.starts_with("\r\n")) pending.remove_prefix(2);
    auto eol = pending.find('\n');
    // The line is not complete yet, so later bytes may still make it valid.
    if (eol == std::string_view::npos) return false;
    if (eol == 0 || pending[eol - 1] != '\r') return true;
    std::string_view sizeLine = pending.substr(0, eol - 1);
    auto digits = sizeLine.find_first_not_of('0');
    // The last chunk has a size of zeros only, up to the line's end, an extension or a blank:
    // "000" and "0;x" count, "0a" is ten bytes and does not.
    const bool last = digits != 0 && (digits == std::string_view::npos || sizeLine[digits] == ';' ||
                                      sizeLine[digits] == ' ' || sizeLine[digits] == '\t');
    if (!last) return false;
    // Starting after the size line's LF means i - 1 is always in range. In "0\r\n\n" the second LF
    // follows another LF, so it is bare.
    for (size_t i = eol + 1; i < pending.size(); ++i) {
        if (pending[i] == '\n' && pending[i - 1] != '\r') return true;
    }
    return false;
}

}  // namespace zv::http
