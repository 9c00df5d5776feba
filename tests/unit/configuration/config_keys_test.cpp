#include "configuration/config_keys.hpp"

#include <gtest/gtest.h>

#include <yaml-cpp/yaml.h>

using configuration::ConfigurationWriter;
using configuration::DecodeConfigurationWriter;
using configuration::EncodeConfigurationWriter;

namespace {

ConfigurationWriter Decode(const std::string& text, std::vector<std::string>* errors = nullptr) {
    ConfigurationWriter w;
    auto errs = DecodeConfigurationWriter(YAML::Load(text), w);
    if (errors) *errors = errs;
    return w;
}

ConfigurationWriter Sample() {
    ConfigurationWriter w;
    w.ZvApp.Port = 8081;
    w.Database = {"mysql",   "127.0.0.1", 3306, "zv",   "zv_user", "123456",
                  "utf8mb4", 10,          100,  "info", true,      "sql.log"};
    w.Redis = {"127.0.0.1", 6379, 0, ""};
    w.Admin = {"/admin", "true"};
    return w;
}

}  // namespace

TEST(ConfigKeys, DecodesEverySectionAndKey) {
    auto w = Decode(R"(
zv_app:
    port: 8081
database:
    driver: mysql
    host: 127.0.0.1
    port: 3306
    database: zv
    username: zv_user
    password: "123456"
    charset: utf8mb4
    max_idle_conns: 10
    max_open_conns: 100
    log_mode: info
    enable_file_log_writer: true
    log_filename: sql.log
redis:
    host: 127.0.0.1
    port: 6379
    db: 2
    password: secret
admin:
    path: /my/panel/
    desc: note
)");
    EXPECT_EQ(w.ZvApp.Port, 8081);
    EXPECT_EQ(w.Database.Driver, "mysql");
    EXPECT_EQ(w.Database.Host, "127.0.0.1");
    EXPECT_EQ(w.Database.Port, 3306);
    EXPECT_EQ(w.Database.Database, "zv");
    EXPECT_EQ(w.Database.Username, "zv_user");
    EXPECT_EQ(w.Database.Password, "123456");
    EXPECT_EQ(w.Database.Charset, "utf8mb4");
    EXPECT_EQ(w.Database.MaxIdleConns, 10);
    EXPECT_EQ(w.Database.MaxOpenConns, 100);
    EXPECT_EQ(w.Database.LogMode, "info");
    EXPECT_TRUE(w.Database.EnableFileLogWriter);
    EXPECT_EQ(w.Database.LogFilename, "sql.log");
    EXPECT_EQ(w.Redis.Host, "127.0.0.1");
    EXPECT_EQ(w.Redis.Port, 6379);
    EXPECT_EQ(w.Redis.DB, 2);
    EXPECT_EQ(w.Redis.Password, "secret");
    EXPECT_EQ(w.Admin.Path, "/my/panel/");
    EXPECT_EQ(w.Admin.Desc, "note");
}

TEST(ConfigKeys, SectionAndKeyNamesIgnoreLetterCase) {
    const char* texts[] = {
        "zv_app:\n    Port: 8081\n",
        "ZV_APP:\n    PORT: 8081\n",
        "Zv_App:\n    port: 8081\n",
    };
    for (const char* text : texts) EXPECT_EQ(Decode(text).ZvApp.Port, 8081) << text;
    auto w = Decode("Database:\n    UserName: u\n    PassWord: p\n    DataBase: d\n");
    EXPECT_EQ(w.Database.Username, "u");
    EXPECT_EQ(w.Database.Password, "p");
    EXPECT_EQ(w.Database.Database, "d");
}

TEST(ConfigKeys, QuotedNumbersAndBooleansConvert) {
    auto w = Decode(
        "zv_app:\n    port: \"8081\"\nredis:\n    port: '6380'\n"
        "database:\n    enable_file_log_writer: \"true\"\n    max_idle_conns: \"\"\n");
    EXPECT_EQ(w.ZvApp.Port, 8081);
    EXPECT_EQ(w.Redis.Port, 6380);
    EXPECT_TRUE(w.Database.EnableFileLogWriter);
    EXPECT_EQ(w.Database.MaxIdleConns, 0);
}

TEST(ConfigKeys, NumbersAndBooleansAsTextFieldsStayText) {
    auto w = Decode("database:\n    password: 123456\n    username: true\n    host: 0x1F\n");
    EXPECT_EQ(w.Database.Password, "123456");
    EXPECT_EQ(w.Database.Username, "true");
    EXPECT_EQ(w.Database.Host, "0x1F");
}

TEST(ConfigKeys, BadValuesAreReportedWhileOtherKeysAreTaken) {
    std::vector<std::string> errors;
    auto w = Decode(
        "zv_app:\n    port: 80a81\ndatabase:\n    host: db\n    port: 3306\n"
        "    enable_file_log_writer: maybe\nredis:\n    port: [1, 2]\n    host: r\n",
        &errors);
    EXPECT_EQ(w.ZvApp.Port, 0);
    EXPECT_EQ(w.Database.Host, "db");
    EXPECT_EQ(w.Database.Port, 3306);
    EXPECT_FALSE(w.Database.EnableFileLogWriter);
    EXPECT_EQ(w.Redis.Host, "r");
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("zv_app.port"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("80a81"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("database.enable_file_log_writer"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("redis.port"), std::string::npos) << errors[2];
}

TEST(ConfigKeys, AbsentKeysKeepTheRecordsValues) {
    ConfigurationWriter w = Sample();
    auto errors = DecodeConfigurationWriter(YAML::Load("redis:\n    host: other\n"), w);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(w.Redis.Host, "other");
    EXPECT_EQ(w.Redis.Port, 6379);
    EXPECT_EQ(w.Database.Password, "123456");
    EXPECT_EQ(w.ZvApp.Port, 8081);
}

TEST(ConfigKeys, NonMappingDocumentsChangeNothing) {
    for (const char* text : {"", "just text", "- a\n- b\n", "zv_app: 5\n", "zv_app:\n"}) {
        ConfigurationWriter w = Sample();
        EXPECT_TRUE(DecodeConfigurationWriter(YAML::Load(text), w).empty()) << text;
        EXPECT_EQ(w.ZvApp.Port, 8081) << text;
    }
}

TEST(ConfigKeys, EncodeWritesSectionsAndKeysInOrderWithFourSpaces) {
    EXPECT_EQ(EncodeConfigurationWriter(Sample()),
              "zv_app:\n"
              "    port: 8081\n"
              "database:\n"
              "    driver: \"mysql\"\n"
              "    host: \"127.0.0.1\"\n"
              "    port: 3306\n"
              "    database: \"zv\"\n"
              "    username: \"zv_user\"\n"
              "    password: \"123456\"\n"
              "    charset: \"utf8mb4\"\n"
              "    max_idle_conns: 10\n"
              "    max_open_conns: 100\n"
              "    log_mode: \"info\"\n"
              "    enable_file_log_writer: true\n"
              "    log_filename: \"sql.log\"\n"
              "redis:\n"
              "    host: \"127.0.0.1\"\n"
              "    port: 6379\n"
              "    db: 0\n"
              "    password: \"\"\n"
              "admin:\n"
              "    path: \"/admin\"\n"
              "    desc: \"true\"\n");
}

TEST(ConfigKeys, EncodedDocumentDecodesToTheSameRecord) {
    ConfigurationWriter w = Sample();
    w.Database.Password = "p@ss: \"quoted\" #not-a-comment\n2nd line";
    w.Admin.Desc = "中文说明";
    ConfigurationWriter back;
    auto errors = DecodeConfigurationWriter(YAML::Load(EncodeConfigurationWriter(w)), back);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(back.Database.Password, w.Database.Password);
    EXPECT_EQ(back.Admin.Desc, w.Admin.Desc);
    EXPECT_EQ(back.Admin.Path, w.Admin.Path);
    EXPECT_EQ(back.Redis.Password, "");
    EXPECT_EQ(back.Database.MaxOpenConns, 100);
    EXPECT_TRUE(back.Database.EnableFileLogWriter);
    EXPECT_EQ(back.ZvApp.Port, 8081);
}
