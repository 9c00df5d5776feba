/*
 * Builds the descriptors of users, profiles and avatar frames, and turns two stored codes into
 * display labels. The descriptors link downwards: a user has one profile, and a profile nests one
 * avatar frame. Each is constructed once, on the first call of its accessor, and shared as a const
 * object afterwards. Four local helpers make the usual column shapes; columns that need an index
 * or the secret flag are adjusted before they are registered.
 */
#include "app/models/userModel/user_model.hpp"
#include "app/models/common/columns.hpp"

namespace userModel {

using namespace zv::db;

namespace {

// Leaves notNull and the default unset, for columns that may stay NULL. Designated initializers
// have to follow the member order of Column, here and in the helpers below.
Column Plain(std::string name, SqlType type, std::string comment) {
    return {.name = std::move(name), .type = type, .comment = std::move(comment)};
}

Column NotNull(std::string name, SqlType type, std::string comment) {
    return {.name = std::move(name), .type = type, .notNull = true, .comment = std::move(comment)};
}

// For columns that are never NULL but may be left out of an insert, because the database fills in
// def.
Column NotNullDefault(std::string name, SqlType type, Value def, std::string comment) {
    return {.name = std::move(name),
            .type = type,
            .notNull = true,
            .def = std::move(def),
            .comment = std::move(comment)};
}

// Sets a default but not notNull, so the column still accepts an explicit NULL.
Column EmptyDefault(std::string name, std::string comment) {
    return {.name = std::move(name),
            .type = Varchar(),
            .def = Value(""),
            .comment = std::move(comment)};
}

}  // namespace

const Table<UserProfileAvatarFrame>& UserProfileAvatarFrameTable() {
    static const Table<UserProfileAvatarFrame> table = [] {
        using F = UserProfileAvatarFrame;
        Table<F> t("user_profile_avatar_frames");
        models::AddId(t);
        // Separate from the row's own id, which AddId registers above.
        t.Col(&F::AvatarFrameId, NotNull("avatar_frame_id", BigInt(), "头像框id"));
        t.Col(&F::Src, NotNull("src", Varchar(), "头像框图片地址"));
        t.Col(&F::Price, NotNull("price", BigInt(), ""));
        t.Col(&F::Name, NotNull("name", Varchar(), "名称"));
        t.Col(&F::Desc, Plain("desc", Varchar(), "描述"));
        // Sizes and positions are strings that include the percent sign, such as "50%", so they
        // cannot be used as numbers without parsing. Width and height have defaults; top and left
        // do not.
        t.Col(&F::Width, NotNullDefault("width", Varchar(), Value("50%"), "宽度（百分比）"));
        t.Col(&F::Height, NotNullDefault("height", Varchar(), Value("50%"), "高度（百分比）"));
        t.Col(&F::Top, NotNull("top", Varchar(), "距离父盒子顶部位置（百分比）"));
        t.Col(&F::Left, NotNull("left", Varchar(), "距离盒子左侧位置（百分比）"));
        t.Col(&F::BorderRadius,
              NotNullDefault("border_radius", Varchar(), Value("50%"), "边框圆角"));
        models::AddTimestamps(t);
        t.Col(&F::Weight, NotNullDefault("weight", BigInt(), Value(int64_t{0}), "权重"));
        t.Col(&F::Status, NotNullDefault("status", BigInt(), Value(int64_t{1}), "状态"));
        return t;
    }();
    return table;
}

const Table<UserProfile>& UserProfileTable() {
    static const Table<UserProfile> table = [] {
        using P = UserProfile;
        Table<P> t("user_profiles");
        // The user's id is itself the primary key, so there is no AddId call and a user can have
        // at most one profile row.
        t.Col(&P::UserId,
              {.name = "user_id", .type = BigInt(), .comment = "所属用户id", .primaryKey = true});
        t.Col(&P::AvatarUrl, EmptyDefault("avatar_url", "用户头像"));
        t.Col(&P::SrcType,
              NotNullDefault("src_type", BigInt(), Value(int64_t{1}), "链接类型，1本地2外链"));
        t.Col(&P::Nickname, NotNull("nickname", Varchar(), "用户昵称"));
        t.Col(&P::Biography, NotNull("biography", Varchar(), "用户简介"));
        t.Col(&P::Age, NotNullDefault("age", BigInt(), Value(int64_t{18}), "年龄"));
        // The default 3 stands for unknown, for which GenderLabel returns its fallback text.
        t.Col(&P::Gender,
              NotNullDefault("gender", BigInt(), Value(int64_t{3}), "用户简介（1男2女3未知）"));
        // Registered without a Column, so it has no SQL type, default or comment.
        t.JsonOnly(&P::DisplayGender, "display_gender");
        t.Col(&P::Hobby, NotNullDefault("hobby", Varchar(), Value("无"), "爱好"));
        t.Col(&P::Hometown, EmptyDefault("hometown", "家乡所在地"));
        t.Col(&P::AvatarFrameId, Plain("avatar_frame_id", BigInt(), "头像框id"));
        // Unlike HasOne and HasMany, this call names no key column. The avatar_frame_id column
        // above may be NULL, so a profile can exist without a frame.
        t.Nested(&P::AvatarFrame, "avatar_frame", &UserProfileAvatarFrameTable);
        models::AddTimestamps(t);
        models::AddSoftDeletes(t, "user_profiles");
        models::AddIp(t);
        // Has no default, so whoever inserts a profile has to supply a time, even for a user who
        // has not logged in yet.
        t.Col(&P::LastLoginAt, NotNull("last_login_at", BigInt(), "上次登录时间"));
        return t;
    }();
    return table;
}

const Table<User>& UserTable() {
    static const Table<User> table = [] {
        using U = User;
        Table<U> t("users");
        models::AddId(t);
        t.Col(&U::RoleId, NotNullDefault("role_id", BigInt(), Value(int64_t{1}), "角色ID"));
        // Kept in a variable because NotNull has no parameter for an index. The index name is set
        // before Col receives the column.
        Column username = NotNull("username", Varchar(), "用户名");
        username.index = "idx_users_username";
        t.Col(&U::Username, username);
        // Marked secret before registration, as is the reset answer below; the hint and the reset
        // question are not marked.
        Column password = NotNullDefault("password", Varchar(), Value(""), "用户密码");
        password.secret = true;
        t.Col(&U::Password, password);
        t.Col(&U::PasswordHint, Plain("password_hint", Varchar(), "用户输入密码时候的提示"));
        // The question and the answer pass "-" as a third argument, which the other Col calls here
        // do not; keep it on both.
        t.Col(&U::PasswordResetQuestion,
              Plain("password_reset_question", Varchar(), "密码重置问题"), "-");
        Column answer = Plain("password_reset_answer", Varchar(), "密码重置答案");
        answer.secret = true;
        t.Col(&U::PasswordResetAnswer, answer, "-");
        t.Col(&U::Email, EmptyDefault("email", "电子邮箱"));
        t.Col(&U::PhoneNumber, EmptyDefault("phone_number", "手机号"));
        t.Col(&U::IpAddress, Plain("ip_address", Varchar(), "ip地址"));
        // Whole fen in an integer, which avoids rounding: 1234 stands for 12.34 yuan.
        t.Col(&U::Balance,
              NotNullDefault("balance", BigInt(), Value(int64_t{0}), "余额(单位：分)"));
        t.JsonOnly(&U::DisplayBalance, "display_balance");
        t.Col(&U::Credits, NotNullDefault("credits", BigInt(), Value(int64_t{0}), "积分"));
        t.Col(&U::RegisterMode, NotNullDefault("register_mode", Varchar(), Value(""), "注册方式"));
        models::AddTimestamps(t);
        models::AddSoftDeletes(t, "users");
        t.Col(&U::Status, NotNullDefault("status", BigInt(), Value(int64_t{1}), "用户状态"));
        t.Col(&U::AuthenticationStatus,
              NotNullDefault("authentication_status", BigInt(), Value(int64_t{0}), "实名认证状态"));
        t.Col(&U::SendAuthenticationSmsCodeCount,
              NotNullDefault("send_authentication_sms_code_count", BigInt(), Value(int64_t{0}),
                             "发送验证码的次数"));
        // The key user_id is the primary key of user_profiles, which keeps this relation to a
        // single row.
        t.HasOne(&U::Profile, "profile", "user_id", &UserProfileTable);
        t.Col(&U::DisabledReason, EmptyDefault("disabled_reason", "封禁原因"));
        t.Col(&U::ReferralCode, Plain("referral_code", Varchar(), "推广码"));
        models::AddIp(t);
        // Uniqueness applies to the four values together, not to each one. Two users with the same
        // username but different phone numbers do not collide, and the separate index on username
        // is not declared unique here.
        t.Index({.name = "idx_username_email_phone_number_referral_code",
                 .unique = true,
                 .columns = {"username", "email", "phone_number", "referral_code"}});
        return t;
    }();
    return table;
}

// Compares exactly and with case: "Email" gives 邮箱, while "email" or an unlisted code gives 未知.
std::string RegisterModeLabel(const std::string& code) {
    if (code == "Ip") return "IP地址";
    if (code == "Init") return "系统初始化";
    if (code == "Email") return "邮箱";
    if (code == "PhoneNumber") return "手机号";
    if (code == "InvitationCode") return "邀请码";
    return "未知";
}

// Only 1 and 2 have labels of their own; 3, 0 and negative values give 隐藏.
std::string GenderLabel(int64_t gender) {
    if (gender == 1) return "男";
    if (gender == 2) return "女";
    return "隐藏";
}

}  // namespace userModel

// Emits the Table and Query code of the three row types in this translation unit.
template class zv::db::Table<userModel::UserProfileAvatarFrame>;
template class zv::db::Query<userModel::UserProfileAvatarFrame>;
template class zv::db::Table<userModel::UserProfile>;
template class zv::db::Query<userModel::UserProfile>;
template class zv::db::Table<userModel::User>;
template class zv::db::Query<userModel::User>;
