/*
 * Ties one query field to each of the two round-trip records, in tables built on the first call.
 * Neither field has Required, so an empty text gets no message here.
 */
#include "app/common/request/encryptAndDecryptRequest/encrypt_and_decrypt_request.hpp"

namespace encryptAndDecryptRequest {

const zv::http::Schema<EncryptByRsaTempTest>& EncryptByRsaTempTest::Schema() {
    static const zv::http::Schema<EncryptByRsaTempTest> s{
        "EncryptByRsaTempTest", {zv::http::Field("plain_text", &EncryptByRsaTempTest::PlainText)}};
    return s;
}

const zv::http::Schema<DecryptByRsaTempTest>& DecryptByRsaTempTest::Schema() {
    static const zv::http::Schema<DecryptByRsaTempTest> s{
        "DecryptByRsaTempTest",
        {zv::http::Field("encrypted_base64_str", &DecryptByRsaTempTest::EncryptedBase64Str)}};
    return s;
}

}  // namespace encryptAndDecryptRequest
