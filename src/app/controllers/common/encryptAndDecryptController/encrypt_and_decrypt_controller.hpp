#pragma once
#include "platform/http/context.hpp"

namespace encryptAndDecryptController {

void GetRsaPublicKey(zv::http::Context& c);
void EncryptByRsaTempTest(zv::http::Context& c);
void DecryptByRsaTempTest(zv::http::Context& c);

}  // namespace encryptAndDecryptController
