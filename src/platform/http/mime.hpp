#pragma once
#include <string>
#include <string_view>

namespace zv::http {

// Content type from a file name's extension; empty when the extension is unknown.
std::string ContentTypeByExtension(std::string_view fileName);

// Content type guessed from the first bytes of a file with an unknown extension.
std::string SniffContentType(std::string_view head);

// Text-like types that compress well (text, JSON, JavaScript, XML, SVG, WebAssembly).
bool Compressible(std::string_view contentType);

// HTTP dates ("Mon, 02 Jan 2006 15:04:05 GMT"); Parse gives -1 when the text is no date.
std::string HttpDate(int64_t unixSeconds);
int64_t ParseHttpDate(std::string_view text);

}  // namespace zv::http
