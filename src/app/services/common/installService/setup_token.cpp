/*
 * Creates, publishes and withdraws one secret that exists in two places: a file and an atomic
 * shared pointer in memory. Issuing writes the file first and publishes the pointer only after
 * that succeeds, so a token whose file could not be written is not accepted. Checks read only the
 * pointer, and null there means that no text matches.
 */
#include "app/services/common/installService/setup_token.hpp"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "global/application.hpp"
#include "platform/crypto/digest.hpp"
#include "platform/crypto/random.hpp"
#include "platform/io/whole_file.hpp"
#include "utils/encryptAndDecrypt/key_files.hpp"

namespace common::installService {
namespace {

constexpr size_t kTokenBytes = 24;

std::atomic<std::shared_ptr<const std::string>>& Current() {
    static std::atomic<std::shared_ptr<const std::string>> token;
    return token;
}

zv::Result<std::string> WriteNewToken() {
    auto bytes = zv::crypto::RandomBytes(kTokenBytes);
    if (!bytes) return bytes.error();
    // Hex doubles the length: 24 random bytes become 48 characters.
    std::string token = zv::crypto::HexEncode(bytes.value());
    const std::string folder = std::filesystem::path(kSetupTokenFile).parent_path().string();
    if (auto st = encryptAndDecrypt::EnsureKeyDir(folder, 0700); !st.ok()) return st.error();
    // The newline is only in the file; a request must carry the text without it.
    if (auto st = zv::io::WriteOwnerOnly(kSetupTokenFile, token + "\n"); !st.ok()) {
        return st.error();
    }
    return token;
}

}  // namespace

void IssueSetupToken() {
    auto token = WriteNewToken();
    if (!token) {
        // A failed reissue also withdraws a token published earlier.
        Current().store(nullptr);
        global::Log().Error("安装令牌写入失败，安装向导只接受本机访问",
                            {zv::log::Err(token.error().what())});
        return;
    }
    Current().store(std::make_shared<const std::string>(std::move(token).value()));
    const std::string text =
        std::string("从其他主机访问安装向导时需要安装令牌，见文件 ") + kSetupTokenFile;
    global::Log().Info(text);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void RetireSetupToken() {
    // Memory is cleared first, so the token is refused even if the removal fails.
    Current().store(nullptr);
    std::error_code ec;  // also the file of an earlier run that never completed
    std::filesystem::remove(kSetupTokenFile, ec);
}

bool IsSetupToken(std::string_view text) {
    // The loaded shared_ptr keeps the string alive through the comparison, even if another thread
    // replaces the pointer meanwhile.
    auto token = Current().load();
    return token != nullptr && zv::crypto::ConstantTimeEqual(text, *token);
}

}  // namespace common::installService
