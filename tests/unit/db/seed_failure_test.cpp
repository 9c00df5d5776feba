// Failures during installation unwind with the operator's message and leave the flag unset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/models/migrate.hpp"
#include "bootstraps/databaseBootstrap/database.hpp"
#include "bootstraps/databaseBootstrap/error_queue.hpp"
#include "global/application.hpp"
#include "mysql_test_db.hpp"

namespace {

namespace fs = std::filesystem;

// Makes installation fail on purpose, through triggers that refuse inserts or a port nobody
// serves, and checks the reported message and that DatabaseConnectSuccess stays false. SetUp
// points the global settings at the suite's schema and migrates it through db_; tests then prepare
// tables on db_ and run InitializeDB, which connects by those settings. TearDown puts the settings
// back. Settings, flag and working directory belong to the process, so these tests must not run
// concurrently within it.
class SeedingFailures : public dbtest::MysqlSuite {
  protected:
    void SetUp() override {
        MysqlSuite::SetUp();
        // After a skip the members stay unset. TearDown makes the same check, or it would store a
        // default original_ over the real settings.
        if (IsSkipped()) return;
        saved_ = fs::current_path();
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("zv-seedfail-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        fs::current_path(dir_);
        original_ = *global::App().ConfigWriter.load();
        // Changes go into a second copy that is stored as a whole, leaving original_ intact for
        // TearDown.
        auto writer = original_;
        writer.Database.Driver = "mysql";
        writer.Database.Host = "127.0.0.1";
        writer.Database.Port = std::atoi(dbtest::PortText());
        writer.Database.Database = schema_;
        writer.Database.Username = "root";
        writer.Database.Password = "";
        writer.Database.Charset = "utf8mb4";
        writer.Database.LogMode = "silent";
        writer.Database.EnableFileLogWriter = false;
        global::App().ConfigWriter.store(writer);
        // A true value left by an earlier suite would make the later EXPECT_FALSE checks fail.
        global::App().Config.Install.DatabaseConnectSuccess = false;
        db_ = Open();
        ASSERT_TRUE(models::MigrateTables(*db_).ok());
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // Leave the process-wide settings as they were for the suites that follow.
        global::App().ConfigWriter.store(original_);
        global::App().Config.Install.DatabaseConnectSuccess = false;
        if (db_) {
            // IF EXISTS lets one list serve all the tests, whichever triggers they created. A new
            // trigger name passed to Refuse belongs in this list.
            for (const char* t : {"refuse_jwts", "refuse_sites", "refuse_admins"}) {
                (void)db_->Exec(std::string("DROP TRIGGER IF EXISTS ") + t);
            }
        }
        // The working directory is restored before dir_ is removed, so the process is never left
        // in a deleted directory.
        if (!saved_.empty()) fs::current_path(saved_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // SIGNAL with state 45000 and no error number of its own is reported as error 1644, which
    // gives the "Error 1644 (45000): refused" expected below.
    void Refuse(const std::string& name, const std::string& table) {
        ASSERT_TRUE(db_->Exec("CREATE TRIGGER " + name + " BEFORE INSERT ON " + table +
                              " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")
                        .ok());
    }
    // Turns the expected exception into its message. If nothing is thrown, even when InitializeDB
    // returns an error result, it records a failure and returns an empty string. Exceptions not
    // derived from std::runtime_error pass through to the test.
    std::string InstallFailure() {
        try {
            auto db = bootstraps::InitializeDB("keep", "", 0, "", "", "", "");
            ADD_FAILURE() << "installation did not fail";
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }

    std::shared_ptr<zv::db::Database> db_;
    fs::path saved_, dir_;
    configuration::ConfigurationWriter original_;
};

TEST_F(SeedingFailures, FirstQueuedSeedingErrorIsRaised) {
    // The triggers fire only on an actual insert, so both tables start out empty.
    ASSERT_TRUE(db_->Exec("DELETE FROM jwts").ok());
    ASSERT_TRUE(db_->Exec("DELETE FROM setting_of_sites").ok());
    Refuse("refuse_jwts", "jwts");
    Refuse("refuse_sites", "setting_of_sites");
    std::string what = InstallFailure();
    const std::string jwt = "jwt插入失败Error 1644 (45000): refused";
    const std::string site = "settingOfSite插入失败Error 1644 (45000): refused";
    // Both steps are refused, but only one message is raised, and either may come first. Equality
    // also rules out a joined message.
    EXPECT_TRUE(what == jwt || what == site) << what;
    EXPECT_FALSE(global::App().Config.Install.DatabaseConnectSuccess);
    // The other steps went through.
    auto users = db_->Query("SELECT count(*) FROM users");
    // The five users remain although installation threw, so a failed step does not undo the
    // others.
    EXPECT_EQ(users.value().rows[0][0].asInt(), 5);
}

TEST_F(SeedingFailures, AdministratorInsertFailure) {
    ASSERT_TRUE(db_->Exec("DELETE FROM admins").ok());
    ASSERT_TRUE(db_->Exec("DELETE FROM admin_profiles").ok());
    Refuse("refuse_admins", "admins");
    EXPECT_EQ(InstallFailure(), "Failed to insert admin data");
    EXPECT_FALSE(global::App().Config.Install.DatabaseConnectSuccess);
    // Starting from an empty table, zero shows that no profile is left without its administrator.
    auto profiles = db_->Query("SELECT count(*) FROM admin_profiles");
    EXPECT_EQ(profiles.value().rows[0][0].asInt(), 0);
}

TEST_F(SeedingFailures, ConnectionFailureIsReturned) {
    // Copies the settings SetUp stored, so only the port differs.
    auto writer = *global::App().ConfigWriter.load();
    writer.Database.Port = 1;  // nothing listens there
    global::App().ConfigWriter.store(writer);
    auto db = bootstraps::InitializeDB("keep", "", 0, "", "", "", "");
    // A failed connection comes back as an error result, while the seeding failures above are
    // thrown; hence the direct call instead of InstallFailure.
    ASSERT_FALSE(db.ok());
    EXPECT_NE(db.error().what().find("Error 2002"), std::string::npos) << db.error().what();
    EXPECT_FALSE(global::App().Config.Install.DatabaseConnectSuccess);
}

TEST(ErrorQueue, KeepsOrderAndRefusesAfterClose) {
    bootstraps::ErrorQueue q(300);
    EXPECT_TRUE(q.Put("a"));
    EXPECT_TRUE(q.Put("b"));
    q.Close();
    // Closing stops Put but keeps what is queued: a and b still come out in order, and only then
    // does Take return nullopt.
    EXPECT_FALSE(q.Put("c"));
    EXPECT_EQ(q.Take(), "a");
    EXPECT_EQ(q.Take(), "b");
    EXPECT_EQ(q.Take(), std::nullopt);
}

}  // namespace

namespace {

TEST_F(SeedingFailures, SqlLogGoesToThePlainFileOrColouredStdout) {
    // RootDir is not part of the ConfigWriter settings that TearDown restores, so the test puts it
    // back itself. An ASSERT in between could return before that.
    const std::string savedRoot = global::App().Config.Log.RootDir;
    global::App().Config.Log.RootDir = (dir_ / "logs").string();
    auto writer = *global::App().ConfigWriter.load();
    writer.Database.EnableFileLogWriter = true;
    writer.Database.LogMode = "info";
    writer.Database.LogFilename = "sql.log";
    global::App().ConfigWriter.store(writer);

    auto logger = bootstraps::getSqlLogger();
    EXPECT_FALSE(logger.options().colorful);
    logger.Trace(zv::SourceLocation::current(), std::chrono::milliseconds(1), 1, "SELECT ?",
                 {int64_t{5}}, nullptr);
    // Pushes out buffered text before the file is read.
    logger.Flush();
    // Binary mode keeps the leading \r\n from being translated on reading.
    std::ifstream in(dir_ / "logs" / "sql.log", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("db/seed_failure_test.cpp:"), std::string::npos) << text;
    // One millisecond prints as 1.000ms, and the bound 5 takes the place of the question mark.
    EXPECT_NE(text.find("\n[1.000ms] [rows:1] SELECT 5\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\033["), std::string::npos);

    writer.Database.EnableFileLogWriter = false;
    writer.Database.LogMode = "warn";
    global::App().ConfigWriter.store(writer);
    // This second logger is built after the store, so it follows the new settings: colour on and
    // level Warn.
    auto console = bootstraps::getSqlLogger();
    EXPECT_TRUE(console.options().colorful);
    EXPECT_EQ(console.options().level, zv::db::LogLevel::Warn);
    global::App().Config.Log.RootDir = savedRoot;
}

}  // namespace
