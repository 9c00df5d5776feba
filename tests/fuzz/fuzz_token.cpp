// The token decoder over arbitrary text: as a whole token, as a header and claims signed here
// (so that the decoder gets past the signature), and as the claims document alone. A failure
// always says why; a token that passes names an accepted algorithm, has a MAC of its size and
// meets its time claims, and its claims signed again read back as the same claims.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "platform/crypto/base64.hpp"
#include "platform/crypto/digest.hpp"
#include "platform/jwt/token.hpp"
#include "platform/log/diagnostics.hpp"

namespace {

using zv::crypto::HmacHash;

constexpr std::string_view kKey = "fuzz-signing-key";
constexpr int64_t kNow = 1700000000;

std::string Encode(std::string_view bytes) {
    return zv::crypto::Base64Encode(bytes, zv::crypto::Base64Alphabet::UrlSafe,
                                    zv::crypto::Base64Padding::Unpadded);
}

void CheckParsed(std::string_view text) {
    auto token = zv::jwt::Parse(text, kKey, kNow);
    if (!token) {
        FUZZ_CHECK(!token.error().what().empty());
        return;
    }
    const zv::jwt::Token& t = token.value();
    FUZZ_CHECK(t.Raw == text);
    const size_t mac = t.Alg == "HS256" ? 32 : t.Alg == "HS384" ? 48 : t.Alg == "HS512" ? 64 : 0;
    FUZZ_CHECK(mac != 0 && t.Signature.size() == mac);
    const zv::jwt::Claims& c = t.claims;
    FUZZ_CHECK(c.ExpiresAt == 0 || c.ExpiresAt >= kNow);
    FUZZ_CHECK(c.IssuedAt == 0 || c.IssuedAt <= kNow);
    FUZZ_CHECK(c.NotBefore == 0 || c.NotBefore <= kNow);

    const std::string claims = zv::jwt::EncodeClaims(c);
    FUZZ_CHECK(nlohmann::json::accept(claims));
    auto again = zv::jwt::Parse(zv::jwt::SignHS256(c, kKey).Raw, kKey, kNow);
    FUZZ_CHECK(again.ok() && zv::jwt::EncodeClaims(again.value().claims) == claims);
    // Any other key refuses it.
    FUZZ_CHECK(!zv::jwt::Parse(text, "another-key", kNow).ok());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zv::log::SetDiagnostics(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckParsed(input);

    // Header and claims as given, with the MAC each accepted algorithm would have.
    const size_t d1 = input.find('.');
    if (d1 != std::string::npos) {
        const std::string signedPart = input.substr(0, input.find('.', d1 + 1));
        for (HmacHash hash : {HmacHash::Sha256, HmacHash::Sha384, HmacHash::Sha512}) {
            CheckParsed(signedPart + "." + Encode(zv::crypto::Hmac(hash, kKey, signedPart)));
        }
    }

    // The input as the claims document.
    const std::string signedPart = Encode(R"({"alg":"HS256","typ":"JWT"})") + "." + Encode(input);
    CheckParsed(signedPart + "." + Encode(zv::crypto::Hmac(HmacHash::Sha256, kKey, signedPart)));

    // The token's base64url reads back what it wrote.
    auto decoded = zv::crypto::Base64Decode(Encode(input), zv::crypto::Base64Alphabet::UrlSafe,
                                            zv::crypto::Base64Padding::Unpadded);
    FUZZ_CHECK(decoded.ok() && decoded.value() == input);
    return 0;
}
