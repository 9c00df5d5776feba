/*
 * Inflates a gzip body held in memory through a 16 KiB stack buffer, testing the bound before each
 * piece joins the result, so the output never grows past maxBytes.
 */
#include "platform/net/gunzip.hpp"

#include <zlib.h>

namespace zv::net {

Result<std::string> Gunzip(std::string_view compressed, size_t maxBytes) {
    z_stream s{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&s, 16 + MAX_WBITS) != Z_OK) return Error("gzip: cannot start inflating");
    struct End {
        z_stream& s;
        ~End() { inflateEnd(&s); }
    } end{s};
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    s.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    char chunk[16384];
    for (;;) {
        s.next_out = reinterpret_cast<Bytef*>(chunk);
        s.avail_out = sizeof chunk;
        int rc = inflate(&s, Z_NO_FLUSH);
        size_t produced = sizeof chunk - s.avail_out;
        // Output of exactly maxBytes still passes.
        if (out.size() + produced > maxBytes) return Error(kGunzipTooLarge);
        out.append(chunk, produced);
        if (rc == Z_STREAM_END) return out;
        if (rc != Z_OK) return Error(std::string("gzip: ") + (s.msg ? s.msg : "invalid data"));
        if (s.avail_in == 0 && produced == 0) return Error("unexpected EOF");
    }
}

}  // namespace zv::net
