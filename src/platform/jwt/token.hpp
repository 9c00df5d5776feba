#pragma once
// Signed tokens in the compact form (header.claims.signature, unpadded base64url) with the HMAC
// family only. Our own codec over OpenSSL's HMAC: issued headers and claims are written in a
// fixed key order without blanks, so the same claims always give the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace zv::jwt {

// The seven registered claims; an empty text or a zero number counts as absent.
struct Claims {
    std::string Audience;   // aud
    int64_t ExpiresAt = 0;  // exp, Unix seconds
    std::string Id;         // jti
    int64_t IssuedAt = 0;   // iat
    std::string Issuer;     // iss
    int64_t NotBefore = 0;  // nbf
    std::string Subject;    // sub
};

struct Token {
    std::string Raw;  // the compact text
    std::string Alg;  // the header's algorithm
    std::string Typ;
    Claims claims;
    std::string Signature;  // the MAC bytes
};

// {"aud":…,"exp":…,"jti":…,"iat":…,"iss":…,"nbf":…,"sub":…} in this order, absent ones left out.
std::string EncodeClaims(const Claims& claims);

// A token under header {"alg":"HS256","typ":"JWT"}.
Token SignHS256(const Claims& claims, std::string_view key);

// Parses and verifies a token: the signature with the HMAC algorithm its header names (HS256,
// HS384 or HS512; any other, "none" included, fails) under key, compared in constant time; then
// the present time claims against now: exp >= now, iat <= now, nbf <= now. An empty key verifies
// nothing.
Result<Token> Parse(std::string_view text, std::string_view key, int64_t now);

}  // namespace zv::jwt
