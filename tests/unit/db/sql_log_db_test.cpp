// The statement log of real statements at each level, and secrets kept out of it.
#include <gtest/gtest.h>

#include <regex>

#include "app/models/adminModel/admin_model.hpp"
#include "app/models/jwtModel/jwt.hpp"
#include "app/models/migrate.hpp"
#include "app/models/myBotModel/my_bot_command.hpp"
#include "mysql_test_db.hpp"

namespace {

using zv::db::LogLevel;

// Adds nothing to the base but a suite name of its own; the base supplies Open and the server.
class StatementLog : public dbtest::MysqlSuite {};

TEST_F(StatementLog, EachLevelLogsWhatItShould) {
    // The three flags tell which of the statements run below must leave an entry at that level.
    struct Case {
        LogLevel level;
        bool fast, slow, failed;
    } cases[] = {
        {LogLevel::Info, true, true, true},
        {LogLevel::Warn, false, true, true},
        {LogLevel::Error, false, false, true},
        {LogLevel::Silent, false, false, false},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<dbtest::CaptureWriter>();
        auto db = Open(log, c.level);
        ASSERT_TRUE(db->Query("SELECT ? + 1", {int64_t{41}}).ok());
        // 250 ms lies above the 200 ms limit that the expected text names.
        ASSERT_TRUE(db->Query("SELECT SLEEP(0.25)").ok());
        // The quote inside the bound value must come out escaped in the log, as 'x\'y'.
        ASSERT_FALSE(db->Query("SELECT * FROM no_such_table WHERE a = ?", {"x'y"}).ok());
        auto entries = log->entries();
        // Each bool counts as 0 or 1, so Info wants 3 entries, Warn 2, Error 1 and Silent 0.
        size_t want = c.fast + c.slow + c.failed;
        ASSERT_EQ(entries.size(), want) << static_cast<int>(c.level);
        // Moves on only past entries that were expected, so the failed statement is entry 2 at
        // Info, 1 at Warn and 0 at Error.
        size_t i = 0;
        // The location must be this test file, the caller of Query, and not a file of the database
        // layer.
        const std::string prefix =
            R"(^\r\n\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} db/sql_log_db_test\.cpp:\d+)";
        if (c.fast) {
            EXPECT_TRUE(std::regex_search(
                entries[i],
                std::regex(prefix + R"(\n\[\d+\.\d{3}ms\] \[rows:1\] SELECT 41 \+ 1\n$)")))
                << entries[i];
            ++i;
        }
        if (c.slow) {
            // The time pattern takes 200.000 to 299.999 ms, since a sleep never lasts exactly 250.
            EXPECT_TRUE(std::regex_search(
                entries[i],
                std::regex(
                    prefix +
                    R"( SLOW SQL >= 200ms\n\[2\d\d\.\d{3}ms\] \[rows:1\] SELECT SLEEP\(0\.25\)\n$)")))
                << entries[i];
            ++i;
        }
        if (c.failed) {
            // A failed statement has no row count and shows a dash. The schema name is left open
            // in the pattern.
            EXPECT_TRUE(std::regex_search(
                entries[i],
                std::regex(
                    prefix +
                    R"( Error 1146 \(42S02\): Table '[^']+\.no_such_table' doesn't exist\n\[\d+\.\d{3}ms\] \[rows:-\] SELECT \* FROM no_such_table WHERE a = 'x\\'y'\n$)")))
                << entries[i];
        }
    }
}

TEST_F(StatementLog, SecretsAreMaskedInInlinedValues) {
    auto log = std::make_shared<dbtest::CaptureWriter>();
    auto db = Open(log);
    ASSERT_TRUE(models::MigrateTables(*db).ok());
    // Drops the entries of the migration, so that the four writes below are the whole log.
    log->clear();
    jwtModel::Jwt j;
    j.UserSecret = "USERSECRET0123456789";
    j.AdminSecret = "ADMINSECRET0123456789";
    j.JwtTtl = 604800;
    ASSERT_TRUE(jwtModel::JwtTable().Insert(*db, j).ok());
    adminModel::Admin a;
    a.Account = "admin";
    a.Password = "$2a$04$PASSWORDHASH";
    ASSERT_TRUE(adminModel::AdminTable().Insert(*db, a).ok());
    a.Password = "$2a$04$NEWHASH";
    ASSERT_TRUE(adminModel::AdminTable().Save(*db, a).ok());
    // Names the column as text and passes no model object, so masking has to work on this path as
    // well as on Insert and Save.
    ASSERT_TRUE(adminModel::AdminTable()
                    .Find()
                    .Where("id = ?", {a.Id})
                    .Update(*db, {{"password", "$2a$04$THIRDHASH"}})
                    .ok());
    auto entries = log->entries();
    ASSERT_EQ(entries.size(), 4u);
    for (const auto& e : entries) {
        // Fragments of the values, so that a secret logged in part is found too.
        for (const char* secret :
             {"USERSECRET", "ADMINSECRET", "PASSWORDHASH", "NEWHASH", "THIRDHASH"}) {
            EXPECT_EQ(e.find(secret), std::string::npos) << e;
        }
        // Shows that the secret column was written and masked, not merely left out of the
        // statement.
        EXPECT_NE(e.find("'***'"), std::string::npos) << e;
    }
    // Ordinary values in the same statements stay readable: masking goes by value, not by
    // statement.
    EXPECT_NE(entries[0].find("604800"), std::string::npos) << entries[0];
    EXPECT_NE(entries[1].find("'admin'"), std::string::npos) << entries[1];
}

TEST_F(StatementLog, ColouredForATerminal) {
    auto log = std::make_shared<dbtest::CaptureWriter>();
    auto db = Open(log, LogLevel::Info, true);
    ASSERT_TRUE(db->Query("SELECT 1").ok());
    auto entries = log->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].find("\033[32mdb/sql_log_db_test.cpp:"), std::string::npos);
    // The reset comes before the statement, which therefore prints in the terminal's own colour.
    EXPECT_NE(entries[0].find("\033[34;1m[rows:1]\033[0m SELECT 1\n"), std::string::npos);
}

}  // namespace
