// Encryption and presentation of account records.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/models/adminModel/admin_model.hpp"
#include "app/models/userModel/user_model.hpp"
#include "utils/encryptAndDecrypt/encrypt_and_decrypt.hpp"

namespace {

// The deployment key is read once per process; the same key as the AES tests, set only when
// nothing has set one.
const bool kKeySet = [] { return ::setenv("ZV_AES_KEY", "K7tN3cVo2KxF3tPv", 0) == 0; }();

using userModel::User;
using userModel::UserProfile;

// AesEncrypt and AesDecrypt change the record in place, and the round trip is not symmetric: the
// user name comes back whole, the contact data only masked. A decrypted record therefore no longer
// holds the full address or number.
TEST(UserRecord, EncryptThenDecryptMasksContactData) {
    // setenv without overwrite also returns 0 when the variable already exists, so this holds with
    // a key from the environment too.
    ASSERT_TRUE(kKeySet);
    User u;
    u.Username = "alice";
    u.Email = "alice@example.com";
    u.PhoneNumber = "13812345678";
    ASSERT_TRUE(u.AesEncrypt().ok());
    EXPECT_NE(u.Username, "alice");
    EXPECT_EQ(encryptAndDecrypt::DecryptByAes(u.Email).value(), "alice@example.com");
    // GetUsername returns the plain name but leaves the field encrypted; otherwise the AesDecrypt
    // that follows would meet plain text.
    EXPECT_EQ(u.GetUsername(), "alice");
    ASSERT_TRUE(u.AesDecrypt().ok());
    EXPECT_EQ(u.Username, "alice");
    // Of "alice" only the last letter stays, after four stars; the phone number keeps its first
    // three and last four digits.
    EXPECT_EQ(u.Email, "****e@example.com");
    EXPECT_EQ(u.PhoneNumber, "138****5678");
}

TEST(UserRecord, EmptyContactDataStaysEmpty) {
    User u;
    u.Username = "bob";
    ASSERT_TRUE(u.AesEncrypt().ok());
    // An empty value is not encrypted, so it can still be told from a stored one, and decrypting
    // it is no error.
    EXPECT_EQ(u.Email, "");
    EXPECT_EQ(u.PhoneNumber, "");
    ASSERT_TRUE(u.AesDecrypt().ok());
    EXPECT_EQ(u.Email, "");
    EXPECT_EQ(u.PhoneNumber, "");
}

TEST(UserRecord, DecryptFailureNamesTheFieldAndStops) {
    User u;
    u.PhoneNumber = "not-a-ciphertext";
    u.Email = encryptAndDecrypt::EncryptByAes("x@y.z").value();
    // The phone number is handled before the email. Its failure clears that field and returns at
    // once, which leaves the email as ciphertext.
    auto st = u.AesDecrypt();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().what(), "手机号解密失败");
    EXPECT_EQ(u.PhoneNumber, "");
    EXPECT_NE(u.Email, "x@y.z");  // later fields stay encrypted
    User v;
    v.Username = "garbage!";
    // The getter has no way to report an error and gives an empty name, while AesDecrypt names the
    // field.
    EXPECT_EQ(v.GetUsername(), "");
    EXPECT_EQ(v.AesDecrypt().error().what(), "用户名解密失败");
}

// Balances are in hundredths: 5 shows as 0.05 and -150 as -1.50. Modes without a label, here
// "email" and the empty string, show as unknown.
TEST(UserRecord, FormatDataLabelsBalanceAndProfile) {
    struct Case {
        int64_t balance;
        std::string mode, wantBalance, wantMode;
    } cases[] = {
        {12345, "Init", "123.45 元", "系统初始化"}, {5, "Ip", "0.05 元", "IP地址"},
        {-150, "email", "-1.50 元", "未知"},        {0, "", "0.00 元", "未知"},
        {1, "InvitationCode", "0.01 元", "邀请码"},
    };
    for (const auto& c : cases) {
        User u;
        // FormatData also decrypts, so the name has to be ciphertext before the call.
        u.Username = encryptAndDecrypt::EncryptByAes("u").value();
        u.Balance = c.balance;
        u.RegisterMode = c.mode;
        u.CreatedAt = 1700000000999;
        u.Profile.SrcType = 1;
        u.Profile.AvatarUrl = "storage/public/a.jpg";
        u.Profile.Gender = 2;
        ASSERT_TRUE(u.FormatData().ok());
        EXPECT_EQ(u.DisplayBalance, c.wantBalance);
        EXPECT_EQ(u.RegisterMode, c.wantMode);
        EXPECT_EQ(u.Profile.AvatarUrl, "/zv/storage/public/a.jpg");
        EXPECT_EQ(u.Profile.DisplayGender, "女");
        // Only the length is pinned, not the time zone of the text.
        EXPECT_EQ(u.DisplayCreatedAt.size(), 19u);
        EXPECT_EQ(u.Username, "u");
    }
}

// Source type 1 marks a local path that gets the /zv/ prefix, but an empty path stays empty; type
// 2 leaves the address alone. Genders 0 and 3 both show as hidden.
TEST(UserRecord, ProfileAvatarAndGender) {
    struct Case {
        int64_t srcType, gender;
        std::string avatar, wantAvatar, wantGender;
    } cases[] = {
        {1, 1, "p.jpg", "/zv/p.jpg", "男"},
        {1, 3, "", "", "隐藏"},
        {2, 0, "https://x/y.png", "https://x/y.png", "隐藏"},
    };
    for (const auto& c : cases) {
        UserProfile p;
        p.SrcType = c.srcType;
        p.Gender = c.gender;
        p.AvatarUrl = c.avatar;
        p.FormatData();
        EXPECT_EQ(p.AvatarUrl, c.wantAvatar);
        EXPECT_EQ(p.DisplayGender, c.wantGender);
    }
}

TEST(AdminRecord, FormatDataPrefixesLocalAvatarAndFillsTimes) {
    adminModel::Admin a;
    a.Id = 12;
    a.RoleId = 99;
    a.Account = "admin";
    a.Profile.SrcType = 1;
    a.Profile.AvatarUrl = "storage/x.jpg";
    a.FormatData();
    EXPECT_EQ(a.Profile.AvatarUrl, "/zv/storage/x.jpg");
    // The time text is filled although the test sets no creation time, while the one in the
    // profile stays empty.
    EXPECT_EQ(a.DisplayCreatedAt.size(), 19u);
    EXPECT_EQ(a.Profile.DisplayCreatedAt, "");
    EXPECT_EQ(a.GetAdminID(), "12");
    EXPECT_EQ(a.GetRoleId(), "99");
    EXPECT_EQ(a.GetAccount(), "admin");
}

}  // namespace
