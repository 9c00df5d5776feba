#pragma once
// End-user accounts (the bot's personas among them) and their profiles.
#include <string>

#include "app/models/common/common.hpp"
#include "platform/core/result.hpp"
#include "platform/db/table.hpp"

namespace userModel {

// Shown inside a profile; its table is never created or read, so it keeps zero values.
struct UserProfileAvatarFrame : models::Id, models::Timestamps {
    int64_t AvatarFrameId = 0;
    std::string Src;
    int64_t Price = 0;
    std::string Name;
    std::string Desc;
    std::string Width;
    std::string Height;
    std::string Top;
    std::string Left;
    std::string BorderRadius;
    int64_t Weight = 0;
    int64_t Status = 0;
};

struct UserProfile : models::Timestamps, models::SoftDeletes, models::Ip {
    int64_t UserId = 0;
    std::string AvatarUrl;
    int64_t SrcType = 0;
    std::string Nickname;
    std::string Biography;
    int64_t Age = 0;
    int64_t Gender = 0;
    std::string DisplayGender;  // not stored
    std::string Hobby;
    std::string Hometown;
    int64_t AvatarFrameId = 0;
    UserProfileAvatarFrame AvatarFrame;
    int64_t LastLoginAt = 0;

    // Gender label; a local avatar path gets the ingress prefix.
    void FormatData();
};

struct User : models::Id, models::Timestamps, models::SoftDeletes, models::Ip {
    int64_t RoleId = 0;
    std::string Username;  // AES ciphertext
    std::string Password;  // bcrypt hash
    std::string PasswordHint;
    std::string PasswordResetQuestion;
    std::string PasswordResetAnswer;
    std::string Email;        // AES ciphertext
    std::string PhoneNumber;  // AES ciphertext
    std::string IpAddress;
    int64_t Balance = 0;         // cents
    std::string DisplayBalance;  // not stored
    int64_t Credits = 0;
    std::string RegisterMode;
    int64_t Status = 0;
    int64_t AuthenticationStatus = 0;
    int64_t SendAuthenticationSmsCodeCount = 0;
    UserProfile Profile;  // zero values until loaded
    std::string DisabledReason;
    std::string ReferralCode;

    // Encrypts phone number, e-mail and user name (empty fields stay empty).
    zv::Status AesEncrypt();
    // Decrypts them, then masks phone number and e-mail.
    zv::Status AesDecrypt();
    // Decrypts and prepares the record for display (labels, balance, profile, times).
    zv::Status FormatData();
    std::string GetUserId() const { return std::to_string(Id); }
    std::string GetUsername() const;
    std::string GetRoleId() const { return std::to_string(RoleId); }
};

// Label of a registration channel code ("未知" for anything unknown).
std::string RegisterModeLabel(const std::string& code);
// "男", "女" or "隐藏".
std::string GenderLabel(int64_t gender);

const zv::db::Table<UserProfileAvatarFrame>& UserProfileAvatarFrameTable();
inline const zv::db::Table<UserProfileAvatarFrame>& TableOf(const UserProfileAvatarFrame&) {
    return UserProfileAvatarFrameTable();
}
const zv::db::Table<UserProfile>& UserProfileTable();
inline const zv::db::Table<UserProfile>& TableOf(const UserProfile&) {
    return UserProfileTable();
}
const zv::db::Table<User>& UserTable();
inline const zv::db::Table<User>& TableOf(const User&) {
    return UserTable();
}

}  // namespace userModel

// Their descriptors and queries are compiled once, in user_model.cpp.
extern template class zv::db::Table<userModel::UserProfileAvatarFrame>;
extern template class zv::db::Query<userModel::UserProfileAvatarFrame>;
extern template class zv::db::Table<userModel::UserProfile>;
extern template class zv::db::Query<userModel::UserProfile>;
extern template class zv::db::Table<userModel::User>;
extern template class zv::db::Query<userModel::User>;
