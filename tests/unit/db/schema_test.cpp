// The schema as MariaDB stores it after migration, and a second migration on a changed table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/models/migrate.hpp"
#include "mysql_test_db.hpp"

namespace {

using zv::db::Args;

// Reads the live schema back from information_schema and compares it with literal expectations, so
// the tests check what the server stored rather than what the migration asked for. The helpers
// filter on DATABASE(), so they see the schema that the passed connection has selected. One test
// migrates once and checks tables, columns, indexes and a seeded row; the other migrates twice,
// alters a table by hand and migrates again. Both run MigrateTables before MigrateMediaTables.
class MigrationSchema : public dbtest::MysqlSuite {
  protected:
    // Holds the server's own spelling, so expected values must be written as MariaDB reports them:
    // a column declared bigint reads back as bigint(20).
    struct Col {
        std::string type;
        bool nullable;
        // The default is kept as an SQL expression, so a string default keeps its quotes: 'GET' is
        // five characters here. nullopt covers both no default and a default of NULL.
        std::optional<std::string> def;
        std::string comment;
        std::string extra;
    };

    std::map<std::string, Col> Columns(zv::db::Database& db, const std::string& table) {
        auto rows = db.Query(
            "SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, COLUMN_COMMENT, EXTRA "
            "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?",
            {table});
        EXPECT_TRUE(rows.ok());
        std::map<std::string, Col> out;
        for (auto& r : rows.value().rows) {
            std::optional<std::string> def;
            // MariaDB gives SQL NULL for a column without a default and the bare text NULL for a
            // nullable column that defaults to NULL; both end up as nullopt. A string default that
            // spells NULL arrives in quotes, so it is not confused with these.
            if (!r[3].isNull() && r[3].asText() != "NULL") def = r[3].asText();
            // The positions follow the select list above, so reordering the query means
            // renumbering them.
            out[r[0].asText()] = {r[1].asText(), r[2].asText() == "YES", def, r[4].asText(),
                                  r[5].asText()};
        }
        return out;
    }

    // Columns returns a map sorted by name, which loses the table's own order, so that order is
    // read separately through ORDINAL_POSITION.
    std::vector<std::string> ColumnOrder(zv::db::Database& db, const std::string& table) {
        auto rows = db.Query(
            "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
            "AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION",
            {table});
        std::vector<std::string> out;
        for (auto& r : rows.value().rows) out.push_back(r[0].asText());
        return out;
    }

    // index name -> columns in order, and whether unique
    std::map<std::string, std::pair<std::vector<std::string>, bool>> Indexes(
        zv::db::Database& db, const std::string& table) {
        // STATISTICS has one row per indexed column, so a four-column index gives four rows.
        // Ordering by SEQ_IN_INDEX lets push_back rebuild the column list in index order.
        auto rows = db.Query(
            "SELECT INDEX_NAME, COLUMN_NAME, NON_UNIQUE FROM information_schema.STATISTICS WHERE "
            "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? ORDER BY INDEX_NAME, SEQ_IN_INDEX",
            {table});
        std::map<std::string, std::pair<std::vector<std::string>, bool>> out;
        for (auto& r : rows.value().rows) {
            // The first row of an index creates its entry, and later rows of the same index extend
            // it.
            auto& e = out[r[0].asText()];
            e.first.push_back(r[1].asText());
            // NON_UNIQUE is 0 for a unique index. It is the same on every row of one index, so
            // assigning it repeatedly does no harm.
            e.second = r[2].asInt() == 0;
        }
        return out;
    }
};

TEST_F(MigrationSchema, TablesColumnsDefaultsCommentsAndIndexes) {
    auto db = Open();
    ASSERT_TRUE(models::MigrateTables(*db).ok());
    ASSERT_TRUE(models::MigrateMediaTables(*db).ok());

    auto tables = db->Query(
        "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()");
    std::vector<std::string> names;
    for (auto& r : tables.value().rows) names.push_back(r[0].asText());
    // The query sets no order, so sorting makes the comparison stable. The expected list must be
    // in byte order too: the underscore sorts before s, which puts admin_roles before admins. As
    // the whole list is compared, a new table has to be added here.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "admin_media", "admin_profiles", "admin_roles", "admins", "jwts",
                         "media_storages", "my_bot_command_buttons", "my_bot_commands",
                         "my_bot_default_message_buttons", "my_bot_default_messages",
                         "my_bot_user_own_api_buttons", "my_bot_user_own_api_form_item_options",
                         "my_bot_user_own_api_form_items", "my_bot_user_own_apis",
                         "setting_of_sites", "user_profiles", "users"}));

    auto apis = Columns(*db, "my_bot_user_own_apis");
    struct Expect {
        std::string column, type;
        bool nullable;
        std::optional<std::string> def;
        std::string comment;
    } expects[] = {
        {"id", "bigint(20)", false, std::nullopt, "id"},
        {"desc", "varchar(191)", false, "'管理员没有填写此接口的描述信息哦'", "接口描述"},
        {"methods", "varchar(191)", false, "'GET'", "请求方法"},
        {"require_price", "tinyint(1)", false, "0", "接口是否需要付费"},
        {"require_query_param", "tinyint(1)", true, std::nullopt, "是否需要参数"},
        {"content", "text", true, std::nullopt, "返回文本内容（需要模板字符串占位）"},
        {"status", "bigint(20)", false, "1", "状态"},
        {"created_at", "bigint(20)", true, std::nullopt, "创建时间"},
        {"deleted_at", "bigint(20)", true, std::nullopt, "软删除时间"},
    };
    for (const auto& e : expects) {
        // Stops before the operator[] below could insert an empty Col for a missing column and
        // report misleading differences.
        ASSERT_TRUE(apis.count(e.column)) << e.column;
        const auto& c = apis[e.column];
        EXPECT_EQ(c.type, e.type) << e.column;
        EXPECT_EQ(c.nullable, e.nullable) << e.column;
        EXPECT_EQ(c.def, e.def) << e.column;
        EXPECT_EQ(c.comment, e.comment) << e.column;
    }
    EXPECT_EQ(apis["id"].extra, "auto_increment");
    // The sum is zero only if all three names are absent as columns. count is used because
    // operator[] would create the keys.
    EXPECT_EQ(apis.count("buttons") + apis.count("display_created_at") + apis.count("expand"), 0u);

    auto profiles = Columns(*db, "user_profiles");
    EXPECT_EQ(profiles["user_id"].extra, "auto_increment");
    EXPECT_EQ(profiles["hobby"].def, "'无'");
    EXPECT_EQ(profiles["gender"].comment, "用户简介（1男2女3未知）");
    EXPECT_EQ(profiles["avatar_url"].def, "''");
    EXPECT_EQ(
        ColumnOrder(*db, "my_bot_user_own_api_form_item_options"),
        (std::vector<std::string>{"id", "my_bot_user_own_api_form_item_id", "label", "value",
                                  "weight", "status", "created_at", "updated_at", "deleted_at"}));
    // Index 7 is the eighth column, as the vector counts from zero and ORDINAL_POSITION from one.
    EXPECT_EQ(ColumnOrder(*db, "my_bot_command_buttons")[7], "path");

    auto media = Columns(*db, "admin_media");
    EXPECT_EQ(media["disk_type"].type, "varchar(20)");
    EXPECT_EQ(media["src_type"].type, "tinyint(4)");
    EXPECT_EQ(media.count("deleted_at"), 0u);

    auto users = Indexes(*db, "users");
    // Column order is part of the check, since it decides which leading columns a lookup can use.
    // Uniqueness covers the combination: this index alone lets two users share a username if, say,
    // their emails differ.
    EXPECT_EQ(
        users["idx_username_email_phone_number_referral_code"],
        std::make_pair(
            std::vector<std::string>{"username", "email", "phone_number", "referral_code"}, true));
    // Only the column list is compared here, not uniqueness. A missing index yields an empty list
    // and fails.
    EXPECT_EQ(users["idx_users_username"].first, std::vector<std::string>{"username"});
    EXPECT_EQ(users["idx_users_deleted_at"].first, std::vector<std::string>{"deleted_at"});
    EXPECT_TRUE(Indexes(*db, "admins").count("idx_admins_account"));
    EXPECT_TRUE(Indexes(*db, "admin_media").count("idx_admin_media_disk_type"));
    EXPECT_TRUE(Indexes(*db, "my_bot_user_own_api_form_item_options")
                    .count("idx_my_bot_user_own_api_form_item_options_deleted_at"));

    // The test inserts nothing itself, so this row comes from the migration. The size assertion
    // also guards the access to rows[0].
    auto storage = db->Query("SELECT id, storage_type FROM media_storages");
    ASSERT_EQ(storage.value().rows.size(), 1u);
    EXPECT_EQ(storage.value().rows[0][1].asText(), "local");

    auto admins = Columns(*db, "admins");
    // Guards the dereference in the next line. That line looks for a substring, so the rest of the
    // default text may change freely.
    ASSERT_TRUE(admins["password_tip"].def);
    EXPECT_NE(admins["password_tip"].def->find("ZV_ADMIN_PASSWORD"), std::string::npos);
}

TEST_F(MigrationSchema, SecondMigrationRepairsWithoutDroppingAndIsQuietWhenInLine) {
    // Handed to Open so that the statements logged for this connection can be searched as text.
    auto log = std::make_shared<dbtest::CaptureWriter>();
    auto db = Open(log);
    ASSERT_TRUE(models::MigrateTables(*db).ok());
    ASSERT_TRUE(models::MigrateMediaTables(*db).ok());

    // In line already: no DDL, and the storage row is not added twice.
    log->clear();
    ASSERT_TRUE(models::MigrateTables(*db).ok());
    ASSERT_TRUE(models::MigrateMediaTables(*db).ok());
    // The first migration's entries were cleared, so a match here comes from the repeat run. The
    // searches are case-sensitive, and the space after CREATE keeps an identifier such as
    // CREATE_TIME from matching.
    for (const auto& e : log->entries()) {
        EXPECT_EQ(e.find("ALTER TABLE"), std::string::npos) << e;
        EXPECT_EQ(e.find("CREATE "), std::string::npos) << e;
        EXPECT_EQ(e.find("INSERT"), std::string::npos) << e;
    }

    // Drift: a column missing, a comment and a default changed, an extra column and index.
    ASSERT_TRUE(db->Exec("INSERT INTO my_bot_commands (command, content) VALUES ('c', 'x')").ok());
    // The row inserted above is already in place when the table is altered, so finding it at the
    // end shows that the repair kept the data.
    ASSERT_TRUE(db->Exec("ALTER TABLE my_bot_commands DROP COLUMN remark").ok());
    // MODIFY COLUMN replaces the whole definition, so the type and NOT NULL are repeated; leaving
    // out NOT NULL would make the column nullable as well.
    ASSERT_TRUE(db->Exec("ALTER TABLE my_bot_commands MODIFY COLUMN command varchar(191) NOT NULL "
                         "COMMENT 'old'")
                    .ok());
    ASSERT_TRUE(db->Exec("ALTER TABLE my_bot_commands MODIFY COLUMN status bigint NOT NULL "
                         "DEFAULT 5 COMMENT '状态'")
                    .ok());
    // ADD COLUMN without a position appends, which is why extra comes last in the expected order
    // below.
    ASSERT_TRUE(db->Exec("ALTER TABLE my_bot_commands ADD COLUMN extra bigint").ok());
    ASSERT_TRUE(db->Exec("CREATE INDEX idx_extra ON my_bot_commands(extra)").ok());
    ASSERT_TRUE(db->Exec("DROP INDEX idx_my_bot_commands_deleted_at ON my_bot_commands").ok());

    ASSERT_TRUE(models::MigrateTables(*db).ok());
    auto cols = Columns(*db, "my_bot_commands");
    EXPECT_EQ(cols["command"].comment, "指令");
    EXPECT_EQ(cols["status"].def, "1");
    ASSERT_TRUE(cols.count("remark"));
    EXPECT_EQ(cols["remark"].comment, "备注");
    EXPECT_TRUE(cols.count("extra"));
    // remark must return between content and status. A plain ADD COLUMN would put it after extra,
    // so the repair has to restore the position too.
    EXPECT_EQ(ColumnOrder(*db, "my_bot_commands"),
              (std::vector<std::string>{"id", "command", "content", "remark", "status", "video_url",
                                        "weight", "deleted_at", "extra"}));
    auto idx = Indexes(*db, "my_bot_commands");
    // An index the models do not know must survive, while the dropped one must be created again.
    EXPECT_TRUE(idx.count("idx_extra"));
    EXPECT_TRUE(idx.count("idx_my_bot_commands_deleted_at"));
    auto rows = db->Query("SELECT command, content FROM my_bot_commands");
    ASSERT_EQ(rows.value().rows.size(), 1u);
    EXPECT_EQ(rows.value().rows[0][0].asText(), "c");
}

}  // namespace
