// Encryption and presentation of account records.
#include <cstdio>

#include "app/models/userModel/user_model.hpp"
#include "platform/log/diagnostics.hpp"
#include "utils/encryptAndDecrypt/encrypt_and_decrypt.hpp"
#include "utils/formatUtils/format_utils.hpp"

namespace userModel {

namespace {

// A member pointer with its label lets one loop serve both directions, so a newly encrypted field
// needs only a row in kEncrypted.
struct Field {
    std::string User::*member;
    const char* label;
};

// Phone number, e-mail, user name: the order of both directions.
constexpr Field kEncrypted[] = {
    {&User::PhoneNumber, "手机号"},
    {&User::Email, "邮箱"},
    {&User::Username, "用户名"},
};

}  // namespace

// Works in place and stops at the first failure. If the e-mail fails, the phone number is already
// ciphertext, the e-mail is empty and the user name is still plain, so a record that failed must
// not be saved.
zv::Status User::AesEncrypt() {
    for (const auto& f : kEncrypted) {
        auto r = encryptAndDecrypt::EncryptByAes(this->*f.member);
        if (!r) {
            (this->*f.member).clear();
            return zv::Error(std::string(f.label) + "加密失败");
        }
        this->*f.member = std::move(r.value());
    }
    return std::nullopt;
}

zv::Status User::AesDecrypt() {
    for (const auto& f : kEncrypted) {
        auto r = encryptAndDecrypt::DecryptByAes(this->*f.member);
        if (!r) {
            (this->*f.member).clear();
            zv::log::DiagnosticLine(std::string(f.label) + this->*f.member + "解密失败" +
                                    r.error().what());
            return zv::Error(std::string(f.label) + "解密失败");
        }
        this->*f.member = std::move(r.value());
    }
    // Masking waits until all three fields are decrypted. The masked values cannot be turned back,
    // so a record that has been through here is for display, not for AesEncrypt and a save.
    PhoneNumber = formatUtils::HidePhoneNumber(PhoneNumber);
    Email = formatUtils::HideEmail(Email);
    return std::nullopt;
}

// Runs once per loaded record: a second call would decrypt plain text and look up a label as if it
// were a channel code.
zv::Status User::FormatData() {
    if (auto st = AesDecrypt(); !st.ok()) return st;
    RegisterMode = RegisterModeLabel(RegisterMode);
    char buf[64];
    // Balance is in cents: 12345 becomes "123.45 元".
    std::snprintf(buf, sizeof buf, "%.2f 元", static_cast<double>(Balance) / 100);
    DisplayBalance = buf;
    Profile.FormatData();
    FormatTime();
    return std::nullopt;
}

// Expects Username still to be ciphertext, so it belongs before AesDecrypt or FormatData; a failed
// decryption gives an empty string.
std::string User::GetUsername() const {
    auto r = encryptAndDecrypt::DecryptByAes(Username);
    return r ? r.value() : std::string();
}

void UserProfile::FormatData() {
    DisplayGender = GenderLabel(Gender);
    if (SrcType == 1) AvatarUrl = formatUtils::AddIngressPathPrefix(AvatarUrl);
}

}  // namespace userModel
