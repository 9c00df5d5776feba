/*
 * Issues and checks compact signed tokens. Signing serialises the claims, encodes header and
 * claims, and computes the MAC over that encoded text. Parsing goes the other way in a strict
 * order: split, header, algorithm, signature, and only then claims and times, so no claim is read
 * from a token whose signature fails. Failures come back as a Result error, and a Token is
 * returned only when each check has passed.
 */
#include "platform/jwt/token.hpp"

#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/crypto/base64.hpp"
#include "platform/crypto/digest.hpp"
#include "platform/json/parse.hpp"
#include "platform/json/text_writer.hpp"

namespace zv::jwt {
namespace {

using crypto::Base64Alphabet;
using crypto::Base64Padding;
using nlohmann::json;

std::string Encode(std::string_view bytes) {
    return crypto::Base64Encode(bytes, Base64Alphabet::UrlSafe, Base64Padding::Unpadded);
}

Result<std::string> Decode(std::string_view part) {
    return crypto::Base64Decode(part, Base64Alphabet::UrlSafe, Base64Padding::Unpadded);
}

// The list of accepted algorithms. Names match exactly, case included, and a header without "alg"
// arrives here as an empty text and is refused.
std::optional<crypto::HmacHash> HashOf(const std::string& alg) {
    if (alg == "HS256") return crypto::HmacHash::Sha256;
    if (alg == "HS384") return crypto::HmacHash::Sha384;
    if (alg == "HS512") return crypto::HmacHash::Sha512;
    return std::nullopt;
}

// The label starts each error text, which tells a failing header from failing claims. Text that
// does not parse and JSON of another kind, such as a list, give the same error.
Result<json> DecodeObject(std::string_view part, const char* what) {
    auto bytes = Decode(part);
    if (!bytes) return Error(std::string(what) + ": " + bytes.error().what());
    auto parsed = zv::json::Parse(bytes.value());
    if (!parsed) return Error(std::string(what) + " is not a JSON object");
    json value = std::move(parsed).value();
    if (!value.is_object()) return Error(std::string(what) + " is not a JSON object");
    return value;
}

// A claim that is present and not null must have its registered type.
bool ReadText(const json& object, const char* key, std::string& out) {
    auto it = object.find(key);
    // An absent or null claim succeeds and leaves out untouched, so the field keeps its empty
    // default.
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool ReadInt(const json& object, const char* key, int64_t& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    // The library counts unsigned numbers as integers too, so this case must come first:
    // 9223372036854775808 is refused here instead of turning negative in the int64_t read below. A
    // number held as floating point, such as 1.5, fails the later check.
    if (it->is_number_unsigned()) {
        auto v = it->get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
        out = static_cast<int64_t>(v);
        return true;
    }
    if (!it->is_number_integer()) return false;
    out = it->get<int64_t>();
    return true;
}

Result<Claims> ReadClaims(const json& object) {
    Claims c;
    // Reading stops at the first claim of a wrong type, and the partly filled claims are dropped
    // with the error.
    bool ok = ReadText(object, "aud", c.Audience) && ReadInt(object, "exp", c.ExpiresAt) &&
              ReadText(object, "jti", c.Id) && ReadInt(object, "iat", c.IssuedAt) &&
              ReadText(object, "iss", c.Issuer) && ReadInt(object, "nbf", c.NotBefore) &&
              ReadText(object, "sub", c.Subject);
    if (!ok) return Error("token claims have a wrong type");
    return c;
}

}  // namespace

std::string EncodeClaims(const Claims& claims) {
    std::string out = "{";
    auto key = [&out](const char* name) {
        // Only the opening brace is there before the first key, so a longer text means a comma is
        // due. With just ExpiresAt 100 and Subject "u1" the result is {"exp":100,"sub":"u1"}.
        if (out.size() > 1) out += ',';
        out += '"';
        out += name;
        out += "\":";
    };
    auto text = [&](const char* name, const std::string& v) {
        if (v.empty()) return;
        key(name);
        zv::json::AppendString(out, v);
    };
    auto number = [&](const char* name, int64_t v) {
        // Zero means absent here just as in the time checks of Parse, so leaving it out loses
        // nothing on the way back.
        if (v == 0) return;
        key(name);
        out += std::to_string(v);
    };
    text("aud", claims.Audience);
    number("exp", claims.ExpiresAt);
    text("jti", claims.Id);
    number("iat", claims.IssuedAt);
    text("iss", claims.Issuer);
    number("nbf", claims.NotBefore);
    text("sub", claims.Subject);
    out += '}';
    return out;
}

Token SignHS256(const Claims& claims, std::string_view key) {
    Token t;
    t.Alg = "HS256";
    t.Typ = "JWT";
    t.claims = claims;
    // This literal header must agree with Alg and Typ set above and with the hash used below,
    // since Parse picks its hash from the header text.
    std::string input =
        Encode(R"({"alg":"HS256","typ":"JWT"})") + "." + Encode(EncodeClaims(claims));
    t.Signature = crypto::Hmac(crypto::HmacHash::Sha256, key, input);
    t.Raw = std::move(input) + "." + Encode(t.Signature);
    return t;
}

Result<Token> Parse(std::string_view text, std::string_view key, int64_t now) {
    if (key.empty()) return Error("token key is empty");
    const size_t d1 = text.find('.');
    // Exactly two dots are required. In "aa.bb.cc" d1 is 2 and d2 is 5: the MAC covers "aa.bb",
    // the claims are "bb" and the signature starts at 6.
    const size_t d2 = d1 == std::string_view::npos ? d1 : text.find('.', d1 + 1);
    if (d2 == std::string_view::npos || text.find('.', d2 + 1) != std::string_view::npos) {
        return Error("token contains an invalid number of segments");
    }
    auto header = DecodeObject(text.substr(0, d1), "token header");
    if (!header) return header.error();
    Token t;
    t.Raw = std::string(text);
    if (!ReadText(header.value(), "alg", t.Alg) || !ReadText(header.value(), "typ", t.Typ)) {
        return Error("token header has a wrong type");
    }
    auto hash = HashOf(t.Alg);
    if (!hash) return Error("signing method " + t.Alg + " is not accepted");
    auto signature = Decode(text.substr(d2 + 1));
    if (!signature) return Error("token signature: " + signature.error().what());
    t.Signature = std::move(signature).value();
    // The MAC is taken over the received characters, not over a new encoding, so key order and
    // blanks chosen by another issuer do not matter.
    if (!crypto::ConstantTimeEqual(crypto::Hmac(*hash, key, text.substr(0, d2)), t.Signature)) {
        return Error("signature is invalid");
    }
    auto payload = DecodeObject(text.substr(d1 + 1, d2 - d1 - 1), "token claims");
    if (!payload) return payload.error();
    auto claims = ReadClaims(payload.value());
    if (!claims) return claims.error();
    t.claims = std::move(claims).value();
    const Claims& c = t.claims;
    // The bounds are inclusive: with exp 100 a token still passes at now 100 and fails at 101, and
    // with nbf 100 it passes from 100 on. No allowance is made for clocks that differ.
    if (c.ExpiresAt != 0 && now > c.ExpiresAt) return Error("token is expired");
    if (c.IssuedAt != 0 && now < c.IssuedAt) return Error("token used before issued");
    if (c.NotBefore != 0 && now < c.NotBefore) return Error("token is not valid yet");
    return t;
}

}  // namespace zv::jwt
