/*
 * Seeds five built-in users with their profiles when the user table is empty. CreateUsers takes
 * the fixed parts from kUsers, adds password and mail address from the deployment settings, and
 * stores each user through createUser in a transaction of its own. The first failure ends the run
 * with an error naming the user's id.
 */
#include "app/models/userModel/user_model.hpp"
#include "bootstraps/databaseBootstrap/databaseBootstrapTools/database_bootstrap_tools.hpp"
#include "configuration/deployment.hpp"
#include "global/application.hpp"
#include "utils/bcrypt/bcrypt.hpp"
#include "utils/ipLocation/ip_location.hpp"

namespace databaseBootstrapTools {

namespace {

// Stores a user and its profile together, or neither.
zv::Status createUser(zv::db::Session& db, userModel::User& user, const std::string& nickname,
                      const std::string& biography) {
    return db.Transaction([&](zv::db::Session& tx) -> zv::Status {
        if (auto st = userModel::UserTable().Insert(tx, user); !st.ok()) return st;
        userModel::UserProfile profile;
        profile.UserId = user.Id;
        profile.AvatarUrl = SeedAvatarPath();
        profile.Nickname = nickname;
        profile.Biography = biography;
        profile.Ip = "127.0.0.1";
        profile.Expand = "";
        profile.IpLocation = ipLocation::IpToLocation("127.0.0.1");
        return userModel::UserProfileTable().Insert(tx, profile);
    });
}

// Holds only what differs between the seeded users; role, password and mail domain are added in
// CreateUsers.
struct SeedUser {
    int64_t id;
    const char* username;
    const char* nickname;
    const char* biography;
};

// The ids are fixed because other seed data refers to them: the default messages name user 3, the
// bot, in their nickname text. They must stay below 10001, where numbering continues.
constexpr SeedUser kUsers[] = {
    {1, "user", "初始化默认用户", "我是初始化默认用户"},
    {2, "system_notification", "消息通知小助理", "我是消息通知小助理"},
    {3, "system_bot_001", "机器人小助理", "系統机器人小助理"},
    {4, "chat_lobby_bot_001", "群聊大厅机器人小助理1号", "我是群聊大厅机器人小助理1号"},
    {5, "chat_lobby_bot_002", "群聊大厅机器人小助理2号", "我是群聊大厅机器人小助理2号"},
};

}  // namespace

zv::Status CreateUsers(zv::db::Session& db) {
    if (CountRows(db, userModel::UserTable().name()) != 0) return std::nullopt;
    const auto& env = configuration::Env();
    for (const auto& seed : kUsers) {
        const std::string failed = "创建用户" + std::to_string(seed.id) + "失败";
        // A configured password is shared by all five users. Otherwise each gets its own random
        // one of 24 characters, of which only the hash is kept.
        std::string password = env.SeedUserPassword;
        if (password.empty()) {
            auto random = RandomPassword(24);
            if (!random) return zv::Error(failed);
            password = std::move(random.value());
        }
        userModel::User user;
        user.Id = seed.id;
        user.RoleId = 99;
        user.Username = seed.username;
        user.Password = utils::BcryptMake(password);
        // An empty hash means hashing failed; stopping here keeps a user without a usable password
        // out of the table.
        if (user.Password.empty()) return zv::Error(failed);
        user.Email = std::string(seed.username) + "@" + env.SeedMailDomain;
        user.RegisterMode = "Init";
        (void)user.AesEncrypt();  // a failure leaves the field empty; the seed goes on
        if (!createUser(db, user, seed.nickname, seed.biography).ok()) return zv::Error(failed);
    }
    // Runs after all inserts, so users registered later are numbered from 10001, clear of the
    // built-in ids.
    if (!db.Exec("ALTER TABLE users AUTO_INCREMENT = 10001").ok()) {
        return zv::Error("设置users初始自增 ID 失败");
    }
    if (!db.Exec("ALTER TABLE user_profiles AUTO_INCREMENT = 10001").ok()) {
        return zv::Error("设置user_profiles初始自增 ID 失败");
    }
    global::Log().Info("用户表不存在数据，已自动生成默认数据");
    return std::nullopt;
}

}  // namespace databaseBootstrapTools
