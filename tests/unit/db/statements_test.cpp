// One connection's prepared statements against MariaDB: values bound and read back by kind,
// the statement cache across failures and schema changes.
#include <gtest/gtest.h>

#include <string>

#include "mysql_test_db.hpp"
#include "platform/db/connection.hpp"

namespace {

using zv::db::Args;
using zv::db::Connection;
using zv::db::Null;
using zv::db::Rows;
using zv::db::Value;

// Holds one connection opened directly, so that consecutive statements of a test are certain to
// meet the same statement cache.
class Statements : public dbtest::MysqlSuite {
  protected:
    void SetUp() override {
        MysqlSuite::SetUp();
        if (IsSkipped()) return;
        auto opened = Connection::Open(dbtest::Options(schema_));
        ASSERT_TRUE(opened) << opened.error().what();
        conn_ = std::move(opened.value());
        // Both tables go before each test. A leftover would make a CREATE fail, or let the query
        // that needs "later" to be missing succeed.
        Run("DROP TABLE IF EXISTS cells");
        Run("DROP TABLE IF EXISTS later");
    }

    // For statements that are expected to work: a failure is recorded with its text and the test
    // goes on with empty rows. Tests that expect an error call conn_->Run themselves.
    Rows Run(const std::string& sql, const Args& args = {}) {
        Rows rows;
        auto r = conn_->Run(sql, args, &rows);
        EXPECT_TRUE(r.ok()) << sql << ": " << r.error().what();
        return rows;
    }

    std::unique_ptr<Connection> conn_;
};

TEST_F(Statements, ValuesOfEachKindComeBackAsBound) {
    Run("CREATE TABLE cells (id BIGINT AUTO_INCREMENT PRIMARY KEY, i BIGINT, u INT UNSIGNED, "
        "d DOUBLE, b TINYINT(1), t LONGTEXT, n VARCHAR(10))");
    // Longer than any buffer sized before the first row was read.
    const std::string big(200000, 'x');
    // in is what gets bound and out what must be read back. The kinds differ in places: a bool
    // returns as the integer 1 or 0 from TINYINT(1). 4000000000 is above 2147483647, so it comes
    // back right only if the unsigned column is not read as a signed 32-bit number.
    const struct {
        Args in;
        std::vector<Value> out;
    } cases[] = {
        {{int64_t{-5}, 4000000000u, 2.5, true, "多字节", Null{}},
         {int64_t{-5}, int64_t{4000000000}, 2.5, int64_t{1}, std::string("多字节"), Null{}}},
        {{int64_t{0}, 0, 0.0, false, "", "n"},
         {int64_t{0}, int64_t{0}, 0.0, int64_t{0}, std::string(), std::string("n")}},
        {{Null{}, Null{}, Null{}, Null{}, big, Null{}},
         {Null{}, Null{}, Null{}, Null{}, big, Null{}}},
    };
    for (const auto& c : cases) {
        auto inserted = conn_->Run("INSERT INTO cells (i, u, d, b, t, n) VALUES (?, ?, ?, ?, ?, ?)",
                                   c.in, nullptr);
        ASSERT_TRUE(inserted.ok()) << inserted.error().what();
        EXPECT_EQ(inserted.value().affected, 1);
        EXPECT_GT(inserted.value().insertId, 0u);
        // Selects by the id just inserted, so that each case sees its own row alone.
        Rows rows = Run("SELECT i, u, d, b, t, n FROM cells WHERE id = ?",
                        {static_cast<int64_t>(inserted.value().insertId)});
        EXPECT_EQ(rows.columns, (std::vector<std::string>{"i", "u", "d", "b", "t", "n"}));
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(rows.rows[0], c.out) << c.in[4].asText().size();
    }
    // Without a place for them, rows are only counted.
    auto counted = conn_->Run("SELECT t FROM cells", {}, nullptr);
    ASSERT_TRUE(counted.ok());
    // For a SELECT, affected is the number of rows, one for each case above.
    EXPECT_EQ(counted.value().affected, 3);
    auto updated = conn_->Run("UPDATE cells SET n = ? WHERE n IS NULL", {"m"}, nullptr);
    ASSERT_TRUE(updated.ok());
    // The first and third cases left n NULL; the second stored "n" and is not touched.
    EXPECT_EQ(updated.value().affected, 2);
}

TEST_F(Statements, WrongArgumentCountIsRefusedAndTheStatementStaysUsable) {
    auto refused = conn_->Run("SELECT ? + ?", {int64_t{1}}, nullptr);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().what(), "sql: expected 2 arguments, got 1");
    // The refusal concerns the call and not the connection, which must not be marked as unusable.
    EXPECT_FALSE(conn_->broken());
    // The same text as the refused call, so a statement cached by that call is the one used here.
    Rows rows = Run("SELECT ? + ?", {int64_t{1}, int64_t{2}});
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][0].asInt(), 3);
}

TEST_F(Statements, CacheFollowsTheSchema) {
    // A statement that failed to prepare is not kept: once its table exists it runs.
    Rows none;
    auto missing = conn_->Run("SELECT * FROM later", {}, &none);
    ASSERT_FALSE(missing.ok());
    // 1146 is the server's error number for a table that does not exist.
    EXPECT_NE(missing.error().what().find("1146"), std::string::npos) << missing.error().what();
    Run("CREATE TABLE later (a INT)");
    Run("INSERT INTO later VALUES (1)");
    // Exactly the text that failed above. A remembered failure would come back here instead of the
    // row.
    EXPECT_EQ(Run("SELECT * FROM later").rows, (std::vector<std::vector<Value>>{{int64_t{1}}}));
    // A cached statement over a table that changed reads the table as it is now.
    Run("ALTER TABLE later ADD COLUMN b VARCHAR(5) DEFAULT 'z'");
    // The same text a third time, now with two columns to receive where the earlier run had one.
    // The existing row shows the new column's default.
    Rows after = Run("SELECT * FROM later");
    EXPECT_EQ(after.columns, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(after.rows, (std::vector<std::vector<Value>>{{int64_t{1}, std::string("z")}}));
    EXPECT_FALSE(conn_->broken());
    // A different statement afterwards shows that the connection still answers in step.
    EXPECT_EQ(Run("SELECT COUNT(*) FROM later").rows[0][0].asInt(), 1);
}

}  // namespace
