#pragma once
// Message rules checked once a request's header is read, before anything is routed: how the
// body is framed, the Host field, and the forms of the request target; and the end of a chunked
// body, which the parser would otherwise wait on for ever.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::http {

// The answer a request's Transfer-Encoding calls for: 0 when there is none or it is exactly
// "chunked"; 400 when the last coding is not chunked (the body's end cannot be known), 501 when
// chunked comes last after codings this server does not decode. All values, in order.
int TransferEncodingStatus(const std::vector<std::string_view>& values);

// True when the Host fields are acceptable: exactly one in HTTP/1.1 (at most one before), with
// a value made of host characters only (an empty value is allowed).
bool HostFieldsAcceptable(const std::vector<std::string_view>& values, bool http11);

struct RequestTarget {
    std::string originForm;  // path and query
    std::string authority;   // host[:port] of an absolute-form target; empty otherwise
};

// Accepts the origin form ("/path?query") and the absolute form ("http://host/path?query",
// routed by its path); anything else (authority form, "*") is refused.
std::optional<RequestTarget> ParseRequestTarget(std::string_view target);

// The bytes of a chunked body the parser waits on (from a chunk-size line, maybe after the CR LF
// that closed the chunk before): true when no more bytes can make them valid, that is a chunk-size
// line, or after the last chunk a trailer line, ended by a bare LF. The parser only ends a
// trailer at CR LF CR LF, so such a body would wait until its deadline.
bool ChunkedTailMalformed(std::string_view pending);

}  // namespace zv::http
