// Statement text, logged text and schema comparison: no server needed.
#include <gtest/gtest.h>

#include "app/models/myBotModel/my_bot_command.hpp"
#include "platform/db/migrate.hpp"
#include "platform/db/sql_log.hpp"
#include "platform/db/table.hpp"

using namespace zv::db;

TEST(SqlText, InlinedValuesAreQuotedEscapedAndMasked) {
    Args args{int64_t{7}, "it's a \\ path", true, Null{}, 1.5, Secret(Value("hunter2"))};
    EXPECT_EQ(InlineValues("SELECT ? , ?, ?, ?, ?, ?", args),
              "SELECT 7 , 'it\\'s a \\\\ path', true, NULL, 1.5, '***'");
    // A question mark inside quotes or backticks is not a placeholder.
    EXPECT_EQ(InlineValues("SELECT '?', `a?`, ?", {int64_t{1}}), "SELECT '?', `a?`, 1");
    // More placeholders than values: the rest stay as they are.
    EXPECT_EQ(InlineValues("a = ? AND b = ?", {int64_t{1}}), "a = 1 AND b = ?");
    // A client's text cannot break the log line: controls and bytes that are not UTF-8 escaped.
    EXPECT_EQ(InlineValues("a = ?", {"x\n\x1b[31m\xff中"}), "a = 'x\\n\\x1b[31m\\xff中'");
}

TEST(SqlText, CreateTableQuotesNamesAndWritesDefaultsCommentsIndexes) {
    Schema s;
    s.table = "t";
    // Being the primary key is enough to get NOT NULL AUTO_INCREMENT; notNull is not set here.
    s.columns.push_back({.name = "id", .type = BigInt(), .comment = "id", .primaryKey = true});
    // The name is a reserved word and the default holds a quote, so this column needs both the
    // backticks and the escaping.
    s.columns.push_back({.name = "desc",
                         .type = Varchar(),
                         .notNull = true,
                         .def = Value("it's"),
                         .comment = "接口描述"});
    s.columns.push_back({.name = "flag", .type = Boolean(), .notNull = true, .def = Value(true)});
    // An index named on a column becomes an INDEX entry of the table. With neither notNull nor a
    // default, the column itself is just its name and type.
    s.columns.push_back({.name = "deleted_at", .type = BigInt(), .index = "idx_t_deleted_at"});
    s.indexes.push_back({.name = "u", .unique = true, .columns = {"desc", "flag"}});
    // The order is columns, primary key, indexes named on columns, then those of the schema's own
    // list.
    EXPECT_EQ(CreateTableSql(s),
              "CREATE TABLE `t` (`id` bigint NOT NULL AUTO_INCREMENT COMMENT 'id',"
              "`desc` varchar(191) NOT NULL DEFAULT 'it\\'s' COMMENT '接口描述',"
              "`flag` boolean NOT NULL DEFAULT true,`deleted_at` bigint,"
              "PRIMARY KEY (`id`),INDEX `idx_t_deleted_at` (`deleted_at`),"
              "UNIQUE INDEX `u` (`desc`,`flag`))");
}

TEST(SqlText, SelectsCarryConditionsOrderAndOmittedColumns) {
    const auto& commands = myBotModel::MyBotCommandTable();
    // A single condition is written without brackets, and the bound value stays a ? in the text.
    EXPECT_EQ(commands.Find().Where("status = ?", {1}).Order("weight desc,id asc").Sql(),
              "SELECT `id`,`command`,`content`,`remark`,`status`,`video_url`,`weight`,"
              "`deleted_at` FROM `my_bot_commands` WHERE status = ? ORDER BY weight desc,id asc");
    // With two conditions each gets its own brackets, so an OR inside one could not change what
    // the AND joins. Omitted columns drop out and the rest keep the table's order.
    EXPECT_EQ(commands.Find()
                  .Where("status = ?", {1})
                  .Where("weight > ?", {0})
                  .Omit({"content", "remark", "video_url", "deleted_at"})
                  .Limit(3)
                  .Sql(),
              "SELECT `id`,`command`,`status`,`weight` FROM `my_bot_commands` WHERE (status = ?) "
              "AND (weight > ?) LIMIT 3");
}

TEST(SqlText, ColumnComparisonFollowsInformationSchema) {
    // The wanted column of the first five cases. The first matches although the server reports
    // bigint(20): the display width of a bigint is ignored.
    Column status{.name = "status",
                  .type = BigInt(),
                  .notNull = true,
                  .def = Value(int64_t{1}),
                  .comment = "状态"};
    // The server reports a text default with its quotes, so the same words without quotes count as
    // a difference. The length counts as well: 100 against 191 differs.
    Column nick{.name = "nickname",
                .type = Varchar(),
                .notNull = true,
                .def = Value("默认昵称"),
                .comment = "昵称"};
    // A boolean is a tinyint(1) on the server, so here the width does matter and tinyint(4)
    // differs. The default false matches the reported 0.
    Column flag{.name = "f", .type = Boolean(), .notNull = true, .def = Value(false)};
    // Nullable and without a default. The server may report that as the text NULL or as no value
    // at all, and both match; '' is a real default, the empty string, and differs.
    Column plain{.name = "remark", .type = Varchar(), .comment = "备注"};
    // The existing column lists its name, full type, base type, length, whether it may be null,
    // default and comment. Most differing cases change one of these against a matching case for
    // the same column, so a failure points at the rule that broke.
    struct Case {
        const Column* want;
        ExistingColumn have;
        bool differs;
    } cases[] = {
        {&status, {"status", "bigint(20)", "bigint", 0, false, "1", "状态"}, false},
        {&status, {"status", "bigint(20)", "bigint", 0, false, "0", "状态"}, true},
        {&status, {"status", "bigint(20)", "bigint", 0, true, "1", "状态"}, true},
        {&status, {"status", "bigint(20)", "bigint", 0, false, "1", "状"}, true},
        {&status, {"status", "int(11)", "int", 0, false, "1", "状态"}, true},
        {&nick, {"nickname", "varchar(191)", "varchar", 191, false, "'默认昵称'", "昵称"}, false},
        {&nick, {"nickname", "varchar(100)", "varchar", 100, false, "'默认昵称'", "昵称"}, true},
        {&nick, {"nickname", "varchar(191)", "varchar", 191, false, "默认昵称", "昵称"}, true},
        {&flag, {"f", "tinyint(1)", "tinyint", 0, false, "0", ""}, false},
        {&flag, {"f", "tinyint(4)", "tinyint", 0, false, "0", ""}, true},
        {&plain, {"remark", "varchar(191)", "varchar", 191, true, "NULL", "备注"}, false},
        {&plain, {"remark", "varchar(191)", "varchar", 191, true, std::nullopt, "备注"}, false},
        {&plain, {"remark", "varchar(191)", "varchar", 191, true, "''", "备注"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColumnDiffers(*c.want, c.have), c.differs)
            << c.want->name << " vs " << c.have.columnType << " default "
            << c.have.def.value_or("(none)");
    }
}

TEST(SqlLog, PlainFormatsByLevel) {
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    const std::string err = "Error 1146 (42S02): Table 'x.t' doesn't exist";
    // An empty rows prints as a dash, a null error means the statement succeeded, and an empty
    // want means that nothing is logged.
    struct Case {
        LogLevel level;
        std::chrono::nanoseconds elapsed;
        std::optional<int64_t> rows;
        const std::string* error;
        std::optional<std::string> want;
    } cases[] = {
        {LogLevel::Info, microseconds(1234), 2, nullptr,
         "a/b.cpp:9\n[1.234ms] [rows:2] SELECT 1 FROM t WHERE x = 'y'"},
        {LogLevel::Info, milliseconds(250), 0, nullptr,
         "a/b.cpp:9 SLOW SQL >= 200ms\n[250.000ms] [rows:0] SELECT 1 FROM t WHERE x = 'y'"},
        {LogLevel::Warn, milliseconds(150), 0, nullptr, std::nullopt},
        {LogLevel::Warn, milliseconds(250), std::nullopt, nullptr,
         "a/b.cpp:9 SLOW SQL >= 200ms\n[250.000ms] [rows:-] SELECT 1 FROM t WHERE x = 'y'"},
        {LogLevel::Error, milliseconds(250), 0, nullptr, std::nullopt},
        {LogLevel::Error, microseconds(500), std::nullopt, &err,
         "a/b.cpp:9 " + err + "\n[0.500ms] [rows:-] SELECT 1 FROM t WHERE x = 'y'"},
        {LogLevel::Silent, microseconds(500), std::nullopt, &err, std::nullopt},
    };
    for (const auto& c : cases) {
        // The limit is 200 ms and colour is off. So 150 ms at Warn gives no line, and 250 ms at
        // Error gives none either, because slowness alone does not count at that level.
        SqlLogger logger({c.level, milliseconds(200), false}, StdoutLogWriter());
        // The result starts at the source location; the time stamp comes from Prefix and is not
        // part of it. 1234 microseconds print as 1.234ms.
        EXPECT_EQ(logger.FormatTrace("a/b.cpp:9", c.elapsed, c.rows, "SELECT 1 FROM t WHERE x = ?",
                                     {"y"}, c.error),
                  c.want);
    }
}

TEST(SqlLog, ColouredPiecesEndWithReset) {
    SqlLogger logger({LogLevel::Info, std::chrono::milliseconds(200), true}, StdoutLogWriter());
    auto line = logger.FormatTrace("a/b.cpp:9", std::chrono::microseconds(1000), 1, "SELECT 1", {},
                                   nullptr);
    // Stops before the empty optional would be dereferenced below.
    ASSERT_TRUE(line);
    // The location, the time and the row count each close with their own reset, so no colour runs
    // on into the line break or the statement.
    EXPECT_EQ(*line,
              "\033[32ma/b.cpp:9\033[0m\n\033[33m[1.000ms]\033[0m \033[34;1m[rows:1]\033[0m "
              "SELECT 1");
}

TEST(SqlLog, PrefixIsCarriageReturnLineFeedAndLocalTime) {
    std::string p = SqlLogger::Prefix();
    // 2 for the carriage return and line feed, 19 for a stamp such as 2023/11/15 06:13:20, 1 for
    // the closing space.
    ASSERT_EQ(p.size(), 2u + 19u + 1u) << p;
    EXPECT_EQ(p.substr(0, 2), "\r\n");
    // The stamp starts at index 2 and its year takes 2 to 5, so the slashes fall at 6 and 9, the
    // space at 12 and the first colon at 15.
    EXPECT_EQ(p[6], '/');
    EXPECT_EQ(p[9], '/');
    EXPECT_EQ(p[12], ' ');
    EXPECT_EQ(p[15], ':');
    EXPECT_EQ(p.back(), ' ');
}

TEST(SqlLog, LevelWords) {
    EXPECT_EQ(ParseLogLevel("silent"), LogLevel::Silent);
    EXPECT_EQ(ParseLogLevel("error"), LogLevel::Error);
    EXPECT_EQ(ParseLogLevel("warn"), LogLevel::Warn);
    EXPECT_EQ(ParseLogLevel("info"), LogLevel::Info);
    // The words are matched by exact case, and anything unknown, the empty string included, falls
    // back to Info.
    EXPECT_EQ(ParseLogLevel("Warn"), LogLevel::Info);
    EXPECT_EQ(ParseLogLevel(""), LogLevel::Info);
}

TEST(SqlText, ValuesOfEveryIntegerTypeBindAsInt64) {
    // data() is compared with its kind as well as its number, so an int kept under a type of its
    // own would fail here.
    EXPECT_EQ(Value(7).data(), Value(int64_t{7}).data());
    EXPECT_EQ(Value(7LL).data(), Value(int64_t{7}).data());
    EXPECT_EQ(Value(size_t{7}).data(), Value(int64_t{7}).data());
    // A bool must stay a bool and not join the integers, and a string literal must not turn into a
    // bool through its pointer.
    EXPECT_TRUE(std::holds_alternative<bool>(Value(true).data()));
    EXPECT_TRUE(std::holds_alternative<std::string>(Value("x").data()));
    // Reading converts: numeric text gives a number, "1" counts as true, and NULL reads as empty
    // text.
    EXPECT_EQ(Value("12").asInt(), 12);
    EXPECT_TRUE(Value("1").asBool());
    EXPECT_EQ(Value(Null{}).asText(), "");
}
