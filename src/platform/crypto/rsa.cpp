/*
 * Generates, encodes and parses RSA keys and encrypts or decrypts short messages with them through
 * OpenSSL. Keys move between DER bytes and PKey, an owning handle whose deleter is defined here,
 * and the other functions take such a handle. The parsers refuse bytes left over after the
 * structure they read. Failed generation, coding and encryption calls are put into words by
 * TakeOpenSslError, which also empties the thread's error queue so that a later failure does not
 * show an old cause.
 */
#include "platform/crypto/rsa.hpp"

#include <openssl/asn1.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "platform/crypto/openssl_error.hpp"

namespace zv::crypto {
namespace {

struct PKeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, PKeyCtxFree>;

struct EncoderCtxFree {
    void operator()(OSSL_ENCODER_CTX* ctx) const { OSSL_ENCODER_CTX_free(ctx); }
};
struct DecoderCtxFree {
    void operator()(OSSL_DECODER_CTX* ctx) const { OSSL_DECODER_CTX_free(ctx); }
};
// Buffers allocated by OpenSSL must go back through OPENSSL_free, not delete.
struct OpenSslFree {
    void operator()(unsigned char* p) const { OPENSSL_free(p); }
};

const unsigned char* Bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The DER of an RSA key in its own ("type-specific") structure.
Result<PKey> DecodeTypeSpecific(std::string_view der, std::string_view what) {
    // Declared before ctx, which keeps its address and writes the decoded key there.
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, DecoderCtxFree> ctx(OSSL_DECODER_CTX_new_for_pkey(
        &raw, "DER", "type-specific", "RSA", OSSL_KEYMGMT_SELECT_KEYPAIR, nullptr, nullptr));
    if (!ctx) return Error(TakeOpenSslError("cannot create key decoder"));
    const unsigned char* data = Bytes(der);
    size_t left = der.size();
    const bool decoded = OSSL_DECODER_from_data(ctx.get(), &data, &left) == 1;
    // Takes ownership before the checks, so that a key is freed on the error paths too.
    PKey key(raw);
    if (!decoded || !key) {
        return Error(TakeOpenSslError(std::string("malformed ") + std::string(what)));
    }
    if (left != 0) return Error(std::string("trailing data after ") + std::string(what));
    return key;
}

// RSAPrivateKey opens with two INTEGERs (version, modulus); PKCS#8, which the decoder would
// also take, has an AlgorithmIdentifier SEQUENCE second.
bool IsPkcs1PrivateKeyShape(std::string_view der) {
    const unsigned char* p = Bytes(der);
    const unsigned char* end = p + der.size();
    long len = 0;
    int tag = 0;
    int cls = 0;
    // Reads one header and leaves p at its content. The 0x80 bit is set for a bad header or a
    // length beyond the bytes that remain, so adding len afterwards stays inside the input.
    auto next = [&](int wantTag) {
        const int r = ASN1_get_object(&p, &len, &tag, &cls, end - p);
        return (r & 0x80) == 0 && cls == V_ASN1_UNIVERSAL && tag == wantTag;
    };
    if (!next(V_ASN1_SEQUENCE)) return false;
    if (!next(V_ASN1_INTEGER)) return false;
    // Skips the value of the version. After the bytes 30 82 04 a4 02 01 00, p stands on the next
    // tag: 02 passes, while the 30 of PKCS#8 fails.
    p += len;
    return p < end && next(V_ASN1_INTEGER);
}

}  // namespace

void PKeyFree::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}

Result<PKey> GenerateRsaKey(unsigned bits) {
    PKey key(EVP_RSA_gen(bits));
    if (!key) return Error(TakeOpenSslError("RSA key generation failed"));
    return key;
}

Result<std::string> MarshalPkcs1PrivateKey(const PKey& key) {
    std::unique_ptr<OSSL_ENCODER_CTX, EncoderCtxFree> ctx(OSSL_ENCODER_CTX_new_for_pkey(
        key.get(), OSSL_KEYMGMT_SELECT_KEYPAIR, "DER", "type-specific", nullptr));
    // A context can be created even if no encoder fits the key, so the count is checked as well.
    if (!ctx || OSSL_ENCODER_CTX_get_num_encoders(ctx.get()) == 0) {
        return Error(TakeOpenSslError("no PKCS#1 encoder for this key"));
    }
    // Null asks the library to allocate the buffer, which owned then frees after the copy.
    unsigned char* raw = nullptr;
    size_t size = 0;
    if (OSSL_ENCODER_to_data(ctx.get(), &raw, &size) != 1) {
        return Error(TakeOpenSslError("cannot encode the private key"));
    }
    std::unique_ptr<unsigned char, OpenSslFree> owned(raw);
    return std::string(reinterpret_cast<const char*>(raw), size);
}

Result<std::string> MarshalPkixPublicKey(const PKey& key) {
    unsigned char* raw = nullptr;
    const int size = i2d_PUBKEY(key.get(), &raw);
    if (size <= 0) return Error(TakeOpenSslError("cannot encode the public key"));
    std::unique_ptr<unsigned char, OpenSslFree> owned(raw);
    return std::string(reinterpret_cast<const char*>(raw), static_cast<size_t>(size));
}

// Reads keys of other algorithms too; IsRsaKey tells whether the result is RSA.
Result<PKey> ParsePkixPublicKey(std::string_view der) {
    const unsigned char* p = Bytes(der);
    PKey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
    if (!key) return Error(TakeOpenSslError("malformed public key"));
    // d2i_PUBKEY moves p past what it consumed, so stopping short of the end means extra bytes.
    if (p != Bytes(der) + der.size()) return Error("trailing data after public key");
    return key;
}

Result<PKey> ParsePkcs1PublicKey(std::string_view der) {
    // The decoder interface also accepts SubjectPublicKeyInfo here; d2i_PublicKey reads only
    // the RSAPublicKey structure.
    const unsigned char* p = Bytes(der);
    PKey key(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
    if (!key) return Error(TakeOpenSslError("malformed PKCS#1 public key"));
    if (p != Bytes(der) + der.size()) return Error("trailing data after PKCS#1 public key");
    return key;
}

Result<PKey> ParsePkcs1PrivateKey(std::string_view der) {
    // The shape test looks only at the leading tags; the decoder then checks the structure as a
    // whole.
    if (!IsPkcs1PrivateKeyShape(der)) return Error("not a PKCS#1 RSA private key");
    return DecodeTypeSpecific(der, "PKCS#1 private key");
}

bool IsRsaKey(const PKey& key) {
    // A null handle gives false without reaching OpenSSL.
    return key && EVP_PKEY_is_a(key.get(), "RSA") == 1;
}

int KeyBits(const PKey& key) {
    return key ? EVP_PKEY_get_bits(key.get()) : 0;
}

Result<std::string> RsaPkcs1v15Encrypt(const PKey& publicKey, std::string_view plaintext) {
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, publicKey.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return Error(TakeOpenSslError("cannot set up RSA encryption"));
    }
    // Encrypting takes two calls: with a null output OpenSSL reports the size needed, then it
    // fills the buffer and sets size to the bytes written. PKCS#1 v1.5 padding takes at least 11
    // bytes, so a 2048-bit key (256 bytes) holds at most 245 bytes of plaintext and longer input
    // fails.
    size_t size = 0;
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &size, Bytes(plaintext), plaintext.size()) != 1) {
        return Error(TakeOpenSslError("RSA encryption failed"));
    }
    std::string out(size, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size,
                         Bytes(plaintext), plaintext.size()) != 1) {
        return Error(TakeOpenSslError("RSA encryption failed"));
    }
    out.resize(size);
    return out;
}

Result<std::string> RsaPkcs1v15Decrypt(const PKey& privateKey, std::string_view ciphertext) {
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, privateKey.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return Error(TakeOpenSslError("cannot set up RSA decryption"));
    }
    // Newer libraries answer a bad padding with random bytes instead of an error; callers need
    // the error. Libraries without the parameter ignore it.
    unsigned int implicitRejection = 0;
    OSSL_PARAM params[] = {OSSL_PARAM_construct_uint("implicit-rejection", &implicitRejection),
                           OSSL_PARAM_construct_end()};
    EVP_PKEY_CTX_set_params(ctx.get(), params);
    // Drops errors that setting the parameter may have queued; TakeOpenSslError reports the
    // earliest entry, so a later failure would otherwise show this one.
    TakeOpenSslError("");

    // The first call gives an upper bound, 256 for a 2048-bit key. If the message was 32 bytes
    // long, the second call sets size to 32 and resize cuts off the rest.
    size_t size = 0;
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &size, Bytes(ciphertext), ciphertext.size()) != 1) {
        return Error(TakeOpenSslError("RSA decryption failed"));
    }
    std::string out(size, '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size,
                         Bytes(ciphertext), ciphertext.size()) != 1) {
        return Error(TakeOpenSslError("RSA decryption failed"));
    }
    out.resize(size);
    return out;
}

}  // namespace zv::crypto
