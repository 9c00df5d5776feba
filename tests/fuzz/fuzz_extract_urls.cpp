// Link extraction over arbitrary messages. Every link returned must parse again and be its own
// canonical form.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/log/diagnostics.hpp"
#include "platform/net/url.hpp"
#include "utils/myUrlParse/my_url_parse.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zv::log::SetDiagnostics(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    for (const std::string& url : myUrlParse::ExtractURLs(input)) {
        // The scheme is tested apart from the round trip, which would also hold for a link of
        // another scheme that parses and prints unchanged.
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) std::abort();
        auto again = zv::net::ParseUrl(url);
        if (!again.ok() || again.value().String() != url) std::abort();
        (void)again.value().RequestForm();
    }
    // Raw input may parse without being canonical, so it is not compared with its own String().
    // Only the second pass must change nothing: parsing the canonical text has to give that same
    // text.
    auto direct = zv::net::ParseUrl(input);
    if (direct.ok()) {
        std::string canonical = direct.value().String();
        auto again = zv::net::ParseUrl(canonical);
        if (!again.ok() || again.value().String() != canonical) std::abort();
    }
    (void)zv::net::QueryEscape(input);
    return 0;
}
