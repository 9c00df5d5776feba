#pragma once
// The calling thread's libcurl handle. Each thread keeps its own handle and with it its live
// connections; DNS answers and TLS sessions are shared process-wide.
#include <curl/curl.h>

namespace zv::net::detail {

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Reset before use by the caller; null when libcurl cannot make a handle.
CURL* ThisThreadHandle();

// Attaches the process-wide share (DNS, TLS sessions) to a handle after a reset.
void UseSharedState(CURL* easy);

}  // namespace zv::net::detail
