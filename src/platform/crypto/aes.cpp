/*
 * Encrypts and decrypts whole blocks with AES-CBC through OpenSSL's EVP interface. Both directions
 * share one routine that checks key, IV and data length before it creates a context, so wrong
 * sizes come back as errors without reaching the library. The key length alone selects the AES
 * variant, and the output is as long as the input.
 */
#include "platform/crypto/aes.hpp"

#include <openssl/evp.h>

#include <memory>

#include "platform/crypto/openssl_error.hpp"

namespace zv::crypto {
namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const EVP_CIPHER* CipherFor(size_t keySize) {
    switch (keySize) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            return nullptr;
    }
}

Result<std::string> Run(std::string_view key, std::string_view iv, std::string_view data,
                        bool encrypt) {
    if (auto bad = CheckAesKey(key); !bad.ok()) return bad.error();
    // Not null here, because CheckAesKey uses the same lookup and has already refused other
    // lengths.
    const EVP_CIPHER* cipher = CipherFor(key.size());
    if (iv.size() != kAesBlockSize)
        return Error("invalid AES IV size " + std::to_string(iv.size()));
    if (data.size() % kAesBlockSize != 0) return Error("AES input is not a whole number of blocks");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return Error(TakeOpenSslError("cannot create cipher context"));
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
    // Padding is switched off once the cipher is set; left on, encryption would add bytes and
    // decryption would try to strip some.
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        return Error(TakeOpenSslError("cannot initialise AES"));
    }
    // EVP_CipherUpdate may need up to one block beyond the input. For 32 bytes the buffer is 48;
    // the update writes 32, the final call adds 0, and resize cuts the text back to 32.
    std::string out(data.size() + kAesBlockSize, '\0');
    int written = 0;
    int tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &written,
                         reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + written, &tail) != 1) {
        return Error(TakeOpenSslError("AES failed"));
    }
    out.resize(static_cast<size_t>(written + tail));
    return out;
}

}  // namespace

Status CheckAesKey(std::string_view key) {
    if (CipherFor(key.size()) == nullptr) {
        return Error("invalid AES key size " + std::to_string(key.size()));
    }
    return {};
}

Result<std::string> AesCbcEncrypt(std::string_view key, std::string_view iv,
                                  std::string_view data) {
    return Run(key, iv, data, true);
}

Result<std::string> AesCbcDecrypt(std::string_view key, std::string_view iv,
                                  std::string_view data) {
    return Run(key, iv, data, false);
}

}  // namespace zv::crypto
