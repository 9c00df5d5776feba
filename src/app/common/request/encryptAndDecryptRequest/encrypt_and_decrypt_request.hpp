#pragma once
// The RSA round trip's requests, read from the query.
#include <string>

#include "platform/http/binding.hpp"

namespace encryptAndDecryptRequest {

struct EncryptByRsaTempTest {
    std::string PlainText;

    static const zv::http::Schema<EncryptByRsaTempTest>& Schema();
};

struct DecryptByRsaTempTest {
    std::string EncryptedBase64Str;

    static const zv::http::Schema<DecryptByRsaTempTest>& Schema();
};

}  // namespace encryptAndDecryptRequest
