// InitializeDB against a real server: migration, the six seeding steps, the administrator, and
// what a second start leaves alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "app/models/adminModel/admin_model.hpp"
#include "app/models/userModel/user_model.hpp"
#include "bootstraps/databaseBootstrap/database.hpp"
#include "configuration/deployment.hpp"
#include "global/application.hpp"
#include "mysql_test_db.hpp"
#include "utils/bcrypt/bcrypt.hpp"

namespace {

namespace fs = std::filesystem;

// Points the process-wide database settings at the suite's own schema and moves the process into a
// scratch folder, so each test drives InitializeDB as a real start would. Both changes outlive a
// test object, which is why TearDown undoes them.
class Seeding : public dbtest::MysqlSuite {
  protected:
    void SetUp() override {
        MysqlSuite::SetUp();
        // A skipped base leaves saved_, dir_ and original_ at their defaults, and TearDown makes
        // the same check so that it does not store an empty configuration over the real one.
        if (IsSkipped()) return;
        // The generated administrator password and the AES key land under the working folder.
        saved_ = fs::current_path();
        // The process id keeps two test processes running at once out of each other's folder.
        dir_ = fs::temp_directory_path() / ("zv-seed-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        fs::current_path(dir_);
        // A full copy, kept for TearDown. The sections other than Database pass into the stored
        // writer unchanged, because writer starts from this copy.
        original_ = *global::App().ConfigWriter.load();
        auto writer = original_;
        configuration::DatabaseSection s;
        s.Driver = "mysql";
        s.Host = "127.0.0.1";
        s.Port = std::atoi(dbtest::PortText());
        s.Database = schema_;
        s.Username = "root";
        s.Charset = "utf8mb4";
        // These pool and log values differ from the ones InitializeDB fills in itself, so a test
        // can tell a kept section from a replaced one.
        s.MaxIdleConns = 4;
        s.MaxOpenConns = 16;
        s.LogMode = "silent";
        s.EnableFileLogWriter = false;
        writer.Database = s;
        global::App().ConfigWriter.store(writer);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // Leave the process-wide settings as they were for the suites that follow.
        global::App().ConfigWriter.store(original_);
        global::App().Config.Install.DatabaseConnectSuccess = false;
        // Leave the scratch folder before deleting it, or the process would be left in a working
        // folder that no longer exists.
        if (!saved_.empty()) fs::current_path(saved_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Another driver: the loaded section above is used as it is.
    std::shared_ptr<zv::db::Database> Install() {
        auto db = bootstraps::InitializeDB("from-file", "ignored", 1, "ignored", "x", "y", "z");
        EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().what());
        // Null on failure, so callers assert on the pointer before using it.
        return db.ok() ? db.value() : nullptr;
    }
    // Reads the first column of the first row, which suits a count(*) query. A failed query gives
    // -1, which no expected count equals.
    int64_t Count(zv::db::Database& db, const std::string& sql) {
        auto r = db.Query(sql);
        EXPECT_TRUE(r.ok()) << sql;
        return r.ok() ? r.value().rows[0][0].asInt() : -1;
    }
    // Sums up each listed table as name=count/max id, for example "users=5/5 " after the first
    // seeding. Two equal snapshots mean that no table gained or lost rows on balance and that the
    // highest ids stayed put; a column edited in place does not show.
    std::string Snapshot(zv::db::Database& db) {
        std::string out;
        for (const char* t :
             {"users", "user_profiles", "admins", "admin_profiles", "jwts", "setting_of_sites",
              "my_bot_default_messages", "my_bot_default_message_buttons", "my_bot_commands",
              "my_bot_command_buttons", "my_bot_user_own_apis", "my_bot_user_own_api_buttons",
              "media_storages"}) {
            // user_profiles is measured by user_id, the other tables by id.
            const std::string key = std::string(t) == "user_profiles" ? "user_id" : "id";
            auto r = db.Query("SELECT count(*), max(" + key + ") FROM " + t);
            out += std::string(t) + "=" + r.value().rows[0][0].asText() + "/" +
                   r.value().rows[0][1].asText() + " ";
        }
        return out;
    }

    fs::path saved_, dir_;
    configuration::ConfigurationWriter original_;
};

TEST_F(Seeding, EmptyDatabaseNameIsRefusedBeforeConnecting) {
    // Cleared first, so that the check for false below does not depend on what ran earlier.
    global::App().Config.Install.DatabaseConnectSuccess = false;
    // Port 1 is not the test server's port. The error expected is the one about the name, which
    // shows that the check comes before any attempt to connect.
    auto db = bootstraps::InitializeDB("mysql", "127.0.0.1", 1, "", "root", "", "utf8mb4");
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.error().what(), "数据库名不能为空");
    EXPECT_FALSE(global::App().Config.Install.DatabaseConnectSuccess);
    // The arguments replaced the loaded section.
    auto section = global::App().ConfigWriter.load()->Database;
    EXPECT_EQ(section.Port, 1);
    // The call passes no pool or log settings. SetUp stored 4, 16, "silent" and false, so these
    // values show that the whole section was rebuilt and not merged.
    EXPECT_EQ(section.MaxIdleConns, 10);
    EXPECT_EQ(section.MaxOpenConns, 100);
    EXPECT_EQ(section.LogMode, "info");
    EXPECT_TRUE(section.EnableFileLogWriter);
    EXPECT_EQ(section.LogFilename, "sql.log");
}

// Walks through three starts on one schema in a fixed order: the counts after the third start
// build on the rows that the first one left.
TEST_F(Seeding, FreshDatabaseIsSeededOnceAndEmptiedTablesAgain) {
    // Cleared so that the true expected after Install can come only from this start.
    global::App().Config.Install.DatabaseConnectSuccess = false;
    auto db = Install();
    ASSERT_TRUE(db);
    EXPECT_TRUE(global::App().Config.Install.DatabaseConnectSuccess);

    auto ids = db->Query("SELECT id, role_id, register_mode FROM users ORDER BY id");
    // Must stop the test on a mismatch, because the loop below indexes five rows.
    ASSERT_EQ(ids.value().rows.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ids.value().rows[i][0].asInt(), i + 1);
        EXPECT_EQ(ids.value().rows[i][1].asInt(), 99);
        EXPECT_EQ(ids.value().rows[i][2].asText(), "Init");
    }
    auto bot = userModel::UserTable().Find().Where("id = ?", {3}).Preload("profile").First(*db);
    ASSERT_TRUE(bot.ok());
    // The getter gives the readable name while the Username field still holds the stored text, as
    // the next check shows.
    EXPECT_EQ(bot.value().GetUsername(), "system_bot_001");
    EXPECT_NE(bot.value().Username, "system_bot_001");  // stored encrypted
    EXPECT_EQ(bot.value().Profile.Nickname, "机器人小助理");
    EXPECT_EQ(bot.value().Profile.IpLocation, "本地");
    EXPECT_EQ(bot.value().Profile.Hobby, "无");
    // Decrypts the loaded user in place, so it has to run before the e-mail is compared. The
    // expected local part is 13 stars and a final 1, 14 characters, as long as system_bot_001.
    EXPECT_TRUE(bot.value().AesDecrypt().ok());
    EXPECT_EQ(bot.value().Email, std::string(13, '*') + "1@" + configuration::Env().SeedMailDomain);

    std::regex avatar(R"(^storage/public/base/avatar/default-\d\.jpg$)");
    // UNION ALL keeps repeated paths. A plain UNION would merge users who share an avatar, and the
    // count of five users plus one administrator would fall below 6.
    auto avatars = db->Query(
        "SELECT avatar_url FROM user_profiles UNION ALL SELECT avatar_url FROM admin_profiles");
    ASSERT_EQ(avatars.value().rows.size(), 6u);
    for (auto& r : avatars.value().rows) EXPECT_TRUE(std::regex_match(r[0].asText(), avatar));

    auto admin = adminModel::AdminTable().Find().Preload("profile").First(*db);
    ASSERT_TRUE(admin.ok());
    EXPECT_EQ(admin.value().Id, 1);
    EXPECT_EQ(admin.value().Account, "admin");
    EXPECT_EQ(admin.value().RoleId, 99);
    EXPECT_EQ(admin.value().Status, 1);
    EXPECT_EQ(admin.value().Profile.Id, 1);
    EXPECT_EQ(admin.value().Profile.Nickname, "管理员");
    EXPECT_EQ(admin.value().PasswordTip, adminModel::kPasswordTipDefault);
    // The password file is checked only when no administrator password is configured. Its relative
    // name resolves inside the scratch folder.
    if (configuration::Env().AdminPassword.empty()) {
        struct stat st {};
        ASSERT_EQ(::stat(bootstraps::kInitialAdminPasswordFile, &st), 0);
        // st_mode also carries the file type, so the mask leaves just the permission bits: read
        // and write for the owner, nothing for others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::ifstream in(bootstraps::kInitialAdminPasswordFile);
        std::string password;
        std::getline(in, password);
        EXPECT_GE(password.size(), 16u);
        // The table holds a bcrypt hash, so the plain text from the file is checked against it and
        // not compared as a string.
        EXPECT_TRUE(utils::BcryptCheck(password, admin.value().Password));
        EXPECT_EQ(admin.value().PasswordTip.find(password), std::string::npos);
    }

    auto jwt = db->Query("SELECT id, user_secret, admin_secret, jwt_ttl FROM jwts");
    ASSERT_EQ(jwt.value().rows.size(), 1u);
    std::regex secret("^[A-Za-z0-9]{64}$");
    const auto& j = jwt.value().rows[0];
    EXPECT_EQ(j[0].asInt(), 1);
    EXPECT_TRUE(std::regex_match(j[1].asText(), secret));
    EXPECT_TRUE(std::regex_match(j[2].asText(), secret));
    EXPECT_NE(j[1].asText(), j[2].asText());
    EXPECT_EQ(j[3].asInt(), 604800);

    EXPECT_EQ(Count(*db, "SELECT count(*) FROM setting_of_sites WHERE title = '网页机器人'"), 1);
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM my_bot_default_messages WHERE is_bot_message = 1"),
              2);
    // The buttons belong to the message with the highest id, so the subquery finds it without a
    // fixed number.
    EXPECT_EQ(Count(*db,
                    "SELECT count(*) FROM my_bot_default_message_buttons WHERE "
                    "my_bot_default_message_id = (SELECT max(id) FROM "
                    "my_bot_default_messages)"),
              2);
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM my_bot_command_buttons WHERE my_bot_command_id = 1"),
              3);
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM my_bot_command_buttons WHERE my_bot_command_id = 2"),
              2);
    // desc is a reserved word in SQL and needs the backticks.
    EXPECT_EQ(Count(*db,
                    "SELECT count(*) FROM my_bot_user_own_apis WHERE `desc` = "
                    "'管理员没有填写此接口的描述信息哦' AND status = 1"),
              3);
    // The inner join drops a button whose API row does not exist, so 6 also shows that the buttons
    // point at real rows.
    EXPECT_EQ(Count(*db,
                    "SELECT count(*) FROM my_bot_user_own_api_buttons b JOIN "
                    "my_bot_user_own_apis a ON a.id = b.my_bot_user_own_api_id"),
              6);
    // The leading % accepts any host in front of the path.
    EXPECT_EQ(Count(*db,
                    "SELECT count(*) FROM my_bot_user_own_apis WHERE url LIKE "
                    "'%/zv/api/user/my_bot/random_image'"),
              1);

    // A second start changes nothing.
    const std::string before = Snapshot(*db);
    auto again = Install();
    ASSERT_TRUE(again);
    EXPECT_EQ(Snapshot(*again), before);

    // An emptied table is seeded again; the old buttons stay.
    ASSERT_TRUE(db->Exec("DELETE FROM my_bot_commands").ok());
    auto third = Install();
    ASSERT_TRUE(third);
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM my_bot_commands"), 2);
    // The first start made 3 + 2 = 5 buttons. They survive the delete, and seeding the commands
    // again adds 5 more.
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM my_bot_command_buttons"), 10);

    // Later rows start at 10001.
    userModel::User u;
    u.Username = "later";
    ASSERT_TRUE(userModel::UserTable().Insert(*db, u).ok());
    // Insert writes the new id back into the object. The highest seeded user id is 5, so the
    // table's counter was moved ahead and does not just follow the last row.
    EXPECT_EQ(u.Id, 10001);
    adminModel::Admin a;
    a.Account = "later";
    a.Password = "h";
    ASSERT_TRUE(adminModel::AdminTable().Insert(*db, a).ok());
    EXPECT_EQ(a.Id, 10001);
}

}  // namespace
