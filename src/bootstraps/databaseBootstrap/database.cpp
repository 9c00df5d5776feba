/*
 * Opens the MySQL pool from the ConfigWriter record, migrates the tables and seeds the empty ones.
 * InitializeDB may first overwrite the database section, then initMySqlConnection reads it, opens
 * the pool and calls initMySqlTables. Migration finishes before seeding starts; six seeding steps
 * then run on threads of their own while the administrator is created on the calling thread.
 * Connection problems come back as a Result, while migration and seeding problems are thrown.
 */
#include "bootstraps/databaseBootstrap/database.hpp"

#include <latch>
#include <stdexcept>
#include <thread>

#include "app/models/adminModel/admin_model.hpp"
#include "app/models/migrate.hpp"
#include "bootstraps/databaseBootstrap/databaseBootstrapTools/database_bootstrap_tools.hpp"
#include "bootstraps/databaseBootstrap/error_queue.hpp"
#include "bootstraps/log.hpp"
#include "configuration/deployment.hpp"
#include "global/application.hpp"
#include "platform/db/failover.hpp"
#include "platform/db/statement_deadline.hpp"
#include "platform/io/whole_file.hpp"
#include "platform/log/diagnostics.hpp"
#include "platform/net/host_port.hpp"
#include "utils/bcrypt/bcrypt.hpp"
#include "utils/encryptAndDecrypt/key_files.hpp"
#include "utils/ipLocation/ip_location.hpp"

namespace bootstraps {

namespace {

constexpr std::chrono::minutes kInstallationStatementTimeout{30};

// Six steps put at most one error each, so Put never waits for room. That matters because the
// queue is read only after the tasks have ended: with fewer than six places a task could block
// there for good.
constexpr size_t kErrorQueueCapacity = 300;

// The administrator and its profile, together or not at all.
zv::Status createAdmin(zv::db::Session& db, adminModel::Admin& admin) {
    return db.Transaction([&](zv::db::Session& tx) -> zv::Status {
        if (auto st = adminModel::AdminTable().Insert(tx, admin); !st.ok()) return st;
        adminModel::AdminProfile profile;
        // SeedAdministrator leaves the id unset, so this link relies on the insert above having
        // filled it in; the profile must come second.
        profile.AdminID = admin.Id;
        profile.AvatarUrl = databaseBootstrapTools::SeedAvatarPath();
        profile.Nickname = "管理员";
        profile.Biography = "我是超级管理员";
        profile.Ip = "127.0.0.1";
        profile.Expand = "";
        profile.IpLocation = ipLocation::IpToLocation("127.0.0.1");
        profile.LastLoginAt = 0;
        return adminModel::AdminProfileTable().Insert(tx, profile);
    });
}

// The deployment's initial password, or a generated one kept where only the operator reads it.
std::string InitialAdminPassword() {
    // A configured password is used as it is and no file is written for it.
    const auto& configured = configuration::Env().AdminPassword;
    if (!configured.empty()) return configured;
    auto generated = databaseBootstrapTools::RandomPassword(20);
    if (!generated) throw std::runtime_error("Failed to insert admin data");
    if (auto st = encryptAndDecrypt::EnsureKeyDir("storage/app/private", 0700); !st.ok()) {
        throw std::runtime_error("Failed to insert admin data：" + st.error().what());
    }
    // The file is written before the administrator is inserted. If writing fails, the exception
    // prevents an account whose generated password nobody could read.
    if (auto st = zv::io::WriteOwnerOnly(kInitialAdminPasswordFile, generated.value() + "\n");
        !st.ok()) {
        throw std::runtime_error("Failed to insert admin data：" + st.error().what());
    }
    return generated.value();
}

// Does nothing once any administrator exists, so a restart neither resets the password nor
// rewrites the password file.
void SeedAdministrator(zv::db::Session& db) {
    if (databaseBootstrapTools::CountRows(db, adminModel::AdminTable().name()) != 0) return;
    adminModel::Admin admin;
    admin.RoleId = 99;
    admin.Account = "admin";
    admin.Email = configuration::Env().AdminEmail;
    admin.PhoneNumber = "18888888888";
    admin.Password = utils::BcryptMake(InitialAdminPassword());
    // An empty hash counts as a failure, so no administrator is stored without a usable password.
    if (admin.Password.empty() || !createAdmin(db, admin).ok()) {
        throw std::runtime_error("Failed to insert admin data");
    }
    // Accounts added later are numbered from 10001. ALTER TABLE commits implicitly in MySQL, so it
    // is kept out of the transaction in createAdmin.
    if (!db.Exec("ALTER TABLE admins AUTO_INCREMENT = 10001").ok()) {
        throw std::runtime_error("statement3:Failed to set initial auto increment value");
    }
    if (!db.Exec("ALTER TABLE admin_profiles AUTO_INCREMENT = 10001").ok()) {
        throw std::runtime_error("statement4:Failed to set initial auto increment value");
    }
    global::Log().Info("管理员表不存在数据，已自动生成默认数据");
}

// Always throws, so the migration calls below need no return after it and seeding cannot start on
// a half-migrated schema.
void FailMigration(const std::string& error) {
    global::Log().Error("数据库表迁移失败：", {zv::log::Err(error)});
    throw std::runtime_error("数据库表迁移失败：" + error);
}

}  // namespace

std::shared_ptr<zv::db::LogWriter> getSqlLogWriter() {
    auto section = global::App().ConfigWriter.load()->Database;
    if (section.EnableFileLogWriter) {
        return zv::db::RotatingLogWriter(NewLogWriter(section.LogFilename));
    }
    return zv::db::StdoutLogWriter();
}

zv::db::SqlLogger getSqlLogger() {
    auto section = global::App().ConfigWriter.load()->Database;
    zv::db::SqlLogOptions options;
    options.level = zv::db::ParseLogLevel(section.LogMode);
    options.slowThreshold = std::chrono::milliseconds(200);
    // Colours are for the terminal only; their escape codes would clutter a log file. The
    // condition must stay the opposite of the one in getSqlLogWriter.
    options.colorful = !section.EnableFileLogWriter;
    return zv::db::SqlLogger(options, getSqlLogWriter());
}

void initMySqlTables(const std::shared_ptr<zv::db::Database>& db) {
    // Bringing a large table in line may take long; requests' deadlines do not apply here.
    zv::db::StatementDeadline installing(kInstallationStatementTimeout);
    if (auto st = models::MigrateTables(*db); !st.ok()) FailMigration(st.error().what());
    // The media tables are not among the fifteen; they are brought in line here as well.
    if (auto st = models::MigrateMediaTables(*db); !st.ok()) FailMigration(st.error().what());

    using Step = zv::Status (*)(zv::db::Session&);
    // The steps run concurrently and in no fixed order, so a new step must not depend on rows that
    // another one inserts.
    const Step steps[] = {
        &databaseBootstrapTools::CreateUsers,
        &databaseBootstrapTools::CreateJwt,
        &databaseBootstrapTools::CreateMyBotDefaultMessage,
        &databaseBootstrapTools::CreateMyBotCommand,
        &databaseBootstrapTools::CreateMyBotUserOwnApi,
        &databaseBootstrapTools::CreateSettingOfSite,
    };
    ErrorQueue errors(kErrorQueueCapacity);
    std::latch done(std::size(steps));
    {
        // Declared in an inner scope after errors and done, which the tasks use by reference. The
        // threads are joined at the end of this scope, while both objects still exist, even when
        // an exception leaves it.
        std::vector<std::jthread> tasks;
        for (Step step : steps) {
            // The step is captured by value because the loop variable changes with each round;
            // everything else is shared by reference.
            tasks.emplace_back([&, step] {
                zv::db::StatementDeadline seeding(kInstallationStatementTimeout);
                zv::Status st;
                // An exception leaving a thread's function would end the process, so it is turned
                // into a status like any other failure.
                try {
                    st = step(*db);
                } catch (const std::exception& e) {
                    st = zv::Error(e.what());
                }
                // The error is queued before the count-down, so it is already there when wait()
                // returns. Skipping the count-down would leave the calling thread waiting forever.
                if (!st.ok()) errors.Put(st.error().what());
                done.count_down();
            });
        }
        // A failure here unwinds after the tasks above have been joined.
        SeedAdministrator(*db);
        done.wait();
    }
    global::Log().Info("生成默认数据完毕，继续执行后续代码");
    errors.Close();
    // Only the error queued first is reported. If two steps fail, which one the operator sees
    // depends on their timing.
    if (auto first = errors.Take()) {
        zv::log::Diagnostic("遍历管道里面的错误：", *first);
        throw std::runtime_error(*first);
    }
}

zv::Result<std::shared_ptr<zv::db::Database>> initMySqlConnection() {
    // A copy, so the connection is built from one consistent set of values even if the
    // configuration is reloaded meanwhile.
    const auto section = global::App().ConfigWriter.load()->Database;
    if (section.Database.empty()) return zv::Error("数据库名不能为空");
    zv::db::ConnectOptions connect;
    connect.host = section.Host;
    connect.port = section.Port;
    connect.user = section.Username;
    connect.password = section.Password;
    connect.database = section.Database;
    connect.charset = section.Charset;
    // The ordinary limit for statements on this pool; migration and seeding work under the
    // thirty-minute deadline instead.
    connect.statementTimeout =
        std::chrono::milliseconds(configuration::Env().BackendDeadlineMilliseconds);
    auto failover = zv::net::ParseHostPortList(configuration::Env().MysqlFailoverHosts);
    if (!failover) return zv::Error("ZV_MYSQL_FAILOVER_HOSTS: " + failover.error().what());
    auto db = zv::db::Database::Open(connect, {}, getSqlLogger(), std::move(failover).value());
    if (!db) {
        global::Log().Error("数据库连接失败，原因:", {zv::log::Err(db.error().what())});
        return db.error();
    }
    global::Log().Info("Mysql数据库连接成功!");
    // The pool limits are set before initMySqlTables, whose parallel steps already draw on this
    // pool.
    db.value()->SetMaxIdleConns(static_cast<int>(section.MaxIdleConns));
    db.value()->SetMaxOpenConns(static_cast<int>(section.MaxOpenConns));
    db.value()->SetWaitTimeout(
        std::chrono::milliseconds(configuration::Env().PoolWaitMilliseconds));
    global::Log().Info("执行初始化数据库表，可能耗时较长，请耐心等待...");
    initMySqlTables(db.value());
    // Reached only when neither migration nor seeding threw, so the flag stands for a prepared
    // database and not merely an open connection.
    global::App().Config.Install.DatabaseConnectSuccess.store(true);
    return db.value();
}

zv::Result<std::shared_ptr<zv::db::Database>> InitializeDB(
    const std::string& driver, const std::string& host, int64_t port, const std::string& database,
    const std::string& username, const std::string& password, const std::string& charset) {
    // The section is filled by position, so its values must follow the field order of
    // DatabaseSection.
    if (driver == "mysql") {
        // The fixed pool and log values replace what config.yaml says.
        configuration::DatabaseSection section{driver,  host, port, database, username, password,
                                               charset, 10,   100,  "info",   true,     "sql.log"};
        // The update must come before initMySqlConnection, which takes no arguments and reads the
        // section back from this record. The change is made in memory; config.yaml is not written
        // here.
        global::App().ConfigWriter.update(
            [&](configuration::ConfigurationWriter& w) { w.Database = std::move(section); });
    }
    return initMySqlConnection();
}

}  // namespace bootstraps
