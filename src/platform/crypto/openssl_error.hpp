#pragma once
// Turns OpenSSL's thread-local error queue into one text and empties it.
#include <string>
#include <string_view>

namespace zv::crypto {

// "library: reason" of the earliest queued error, or the fallback when the queue is empty.
std::string TakeOpenSslError(std::string_view fallback);

}  // namespace zv::crypto
