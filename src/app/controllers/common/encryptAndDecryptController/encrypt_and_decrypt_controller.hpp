/*
 * Declares the endpoints for the RSA public key and the two trial calls.
 */
#pragma once
#include "platform/http/router.hpp"

namespace common::encryptAndDecryptController {

zv::http::Endpoint GetRsaPublicKey();
zv::http::Endpoint EncryptByRsaTempTest();
zv::http::Endpoint DecryptByRsaTempTest();

}  // namespace common::encryptAndDecryptController
