#pragma once
// Pieces of the cloud stand-ins: the services' signing primitives computed with OpenSSL
// directly (not through the code under test), URL decoding, and a small object store.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace standin {

inline std::string HmacSha1(const std::string& key, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &size);
    // The result is the raw 20-byte digest, not hex. It may hold zero bytes, so the length is
    // passed along.
    return std::string(reinterpret_cast<const char*>(out), size);
}

inline std::string Base64(const std::string& bytes) {
    // Four characters for every three bytes begun, plus one for the terminating NUL that
    // EVP_EncodeBlock writes. A 20-byte digest needs 28 + 1.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    // The returned count leaves out the NUL, so this cuts it off.
    out.resize(static_cast<size_t>(n));
    return out;
}

inline std::string UrlSafeBase64(const std::string& bytes) {
    std::string out = Base64(bytes);
    for (char& c : out) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return out;
}

inline std::string FromUrlSafeBase64(std::string text) {
    for (char& c : text) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    std::string out(text.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    // Malformed input, such as a length that is not a multiple of four, gives an empty string.
    if (n < 0) return {};
    size_t pad = 0;
    while (pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    // EVP_DecodeBlock counts padding as decoded zero bytes. "TQ==" gives n = 3 with pad = 2, which
    // leaves the one byte "M".
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

// '+' means a space only in query strings, so paths keep it unless the caller asks otherwise.
inline std::string UrlDecode(const std::string& s, bool plusIsSpace = false) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' without two characters after it is copied as it stands. Two characters that do not
        // start a hex number make std::stoi throw.
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (plusIsSpace && s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// The decoded value of a query parameter of a request target.
inline std::optional<std::string> QueryParam(const std::string& target, const std::string& name) {
    size_t q = target.find('?');
    if (q == std::string::npos) return std::nullopt;
    std::string query = target.substr(q + 1);
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        if (amp == std::string::npos) amp = query.size();
        std::string pair = query.substr(pos, amp - pos);
        size_t eq = pair.find('=');
        // Without '=' eq is npos and the whole pair is the name, so "?acl" yields an empty value,
        // while an absent name yields nullopt. The first match wins.
        if (pair.substr(0, eq) == name) {
            return eq == std::string::npos ? "" : UrlDecode(pair.substr(eq + 1), true);
        }
        // After the last pair this is one past the end of the query, which ends the loop.
        pos = amp + 1;
    }
    return std::nullopt;
}

inline std::string PathOf(const std::string& target) {
    return UrlDecode(target.substr(0, target.find('?')));
}

// Objects by key, shared by a stand-in's connection threads.
class Objects {
  public:
    void Put(const std::string& key, std::string data) {
        std::lock_guard lk(mu_);
        map_[key] = std::move(data);
    }
    std::optional<std::string> Get(const std::string& key) {
        std::lock_guard lk(mu_);
        auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        // Returns a copy, so the caller can use it after the lock is released while other threads
        // overwrite the key.
        return it->second;
    }
    bool Erase(const std::string& key) {
        std::lock_guard lk(mu_);
        return map_.erase(key) > 0;
    }

  private:
    std::mutex mu_;
    std::map<std::string, std::string> map_;
};

}  // namespace standin
