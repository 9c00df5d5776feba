// Inserts, saves, selects, preloads and JSON of the table descriptors against MariaDB.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "../support/eventually.hpp"
#include "app/models/adminModel/admin_model.hpp"
#include "app/models/jwtModel/jwt.hpp"
#include "app/models/migrate.hpp"
#include "app/models/myBotModel/my_bot_command.hpp"
#include "app/models/myBotModel/my_bot_default_message.hpp"
#include "app/models/myBotModel/my_bot_user_own_api.hpp"
#include "app/models/userModel/user_model.hpp"
#include "mysql_test_db.hpp"

namespace {

using namespace myBotModel;
using zv::db::Json;

// Lists the keys in the object's own iteration order, so the comparisons below check the order of
// the JSON fields as well as their presence.
std::vector<std::string> Keys(const Json& j) {
    std::vector<std::string> out;
    for (auto& [k, v] : j.items()) out.push_back(k);
    return out;
}

// Each test gets a new pool and a new log, but the schema and its rows last for the whole suite.
// Tests that count rows or rely on fixed ids therefore empty their tables first or filter by the
// id they have just inserted.
class Records : public dbtest::MysqlSuite {
  protected:
    void SetUp() override {
        MysqlSuite::SetUp();
        // GTEST_SKIP in the base class returns from that SetUp alone. Without this check the code
        // would go on to Open, which needs the port that is missing.
        if (IsSkipped()) return;
        log_ = std::make_shared<dbtest::CaptureWriter>();
        db_ = Open(log_);
        // Runs before every test on the same schema, so the migration has to succeed on tables
        // that already exist.
        ASSERT_TRUE(models::MigrateTables(*db_).ok());
    }
    // The table name is spliced into the statement because a placeholder cannot stand for an
    // identifier; callers pass literals. A failed ASSERT leaves this helper but not the test that
    // called it.
    void Empty(const std::string& table) {
        ASSERT_TRUE(db_->Exec("DELETE FROM `" + table + "`").ok());
    }

    // Shared with the logger inside db_, so a test reads here what its own statements logged.
    // Tests that count entries clear it just before the call they examine, since SetUp and earlier
    // statements go through the same logger.
    std::shared_ptr<dbtest::CaptureWriter> log_;
    std::shared_ptr<zv::db::Database> db_;
};

// Insert cannot tell a member left unset from one set to zero, so a zero value gives way to the
// column's default where there is one. Save writes the zero as it is. The test follows Status
// through both: unset becomes 1 on insert, then 0 is saved and read back as 0.
TEST_F(Records, ZeroValuesTakeColumnDefaultsOnInsertOnly) {
    MyBotUserOwnApi api;
    api.Command = "c";
    api.MatchingRule = "ExactMatch";
    api.Url = "http://x";
    ASSERT_TRUE(MyBotUserOwnApiTable().Insert(*db_, api).ok());
    EXPECT_GT(api.Id, 0);
    EXPECT_EQ(api.Status, 1);  // written back into the record too
    // The bound tells milliseconds from seconds: a present time in seconds has ten digits and
    // would fall far below this thirteen-digit number.
    EXPECT_GT(api.CreatedAt, 1600000000000);
    EXPECT_EQ(api.CreatedAt, api.UpdatedAt);
    // Plain SQL shows what the row really holds, independent of how the table descriptor reads it
    // back. The backticks are needed because desc is a reserved word.
    auto rows = db_->Query(
        "SELECT status, `desc`, submit_button_text, methods, json_response, require_price, "
        "token, deleted_at FROM my_bot_user_own_apis WHERE id = ?",
        {api.Id});
    ASSERT_EQ(rows.value().rows.size(), 1u);
    const auto& r = rows.value().rows[0];
    EXPECT_EQ(r[0].asInt(), 1);
    EXPECT_EQ(r[1].asText(), "管理员没有填写此接口的描述信息哦");
    EXPECT_EQ(r[2].asText(), "提交");
    EXPECT_EQ(r[3].asText(), "GET");
    EXPECT_EQ(r[4].asText(), "Zelvar");
    EXPECT_EQ(r[5].asInt(), 0);
    EXPECT_FALSE(r[6].isNull());  // no default: the zero value is stored, not NULL
    EXPECT_EQ(r[7].asInt(), 0);

    // Updates are not affected: a save writes 0.
    api.Status = 0;
    // Status was 1 in the record after the insert, so the 0 read back below can only come from
    // this save.
    ASSERT_TRUE(MyBotUserOwnApiTable().Save(*db_, api).ok());
    auto again = MyBotUserOwnApiTable().Find().Where("id = ?", {api.Id}).First(*db_);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().Status, 0);
    // Not strictly greater, because the insert and the save may fall within the same millisecond.
    EXPECT_GE(again.value().UpdatedAt, api.CreatedAt);

    MyBotDefaultMessage m;
    m.Content = "hi";
    // False is the zero value of a bool, so even this explicit false gives way to the default and
    // the row reads back as true. Storing false takes a save after the insert.
    m.IsBotMessage = false;
    ASSERT_TRUE(MyBotDefaultMessageTable().Insert(*db_, m).ok());
    auto stored = MyBotDefaultMessageTable().Find().Where("id = ?", {m.Id}).First(*db_);
    EXPECT_TRUE(stored.value().IsBotMessage);
    EXPECT_EQ(stored.value().Nickname, "默认昵称");
    EXPECT_EQ(stored.value().Status, 1);

    userModel::UserProfile p;
    // The owner's id is supplied by the caller and must survive the insert unchanged, while the
    // members left at zero below it take their defaults.
    p.UserId = 77;
    p.Nickname = "n";
    p.Biography = "b";
    ASSERT_TRUE(userModel::UserProfileTable().Insert(*db_, p).ok());
    auto prof = userModel::UserProfileTable().Find().Where("user_id = ?", {77}).First(*db_);
    EXPECT_EQ(prof.value().UserId, 77);
    EXPECT_EQ(prof.value().Age, 18);
    EXPECT_EQ(prof.value().Gender, 3);
    EXPECT_EQ(prof.value().Hobby, "无");
    EXPECT_EQ(prof.value().SrcType, 1);

    adminModel::Admin a;
    a.Account = "someone";
    a.Password = "$2a$04$hash";
    ASSERT_TRUE(adminModel::AdminTable().Insert(*db_, a).ok());
    auto admin = adminModel::AdminTable().Find().Where("id = ?", {a.Id}).First(*db_);
    EXPECT_EQ(admin.value().Status, 1);
    EXPECT_EQ(admin.value().RoleId, 1);
    EXPECT_EQ(admin.value().PasswordTip, adminModel::kPasswordTipDefault);
}

// A row is a duplicate only if all the indexed columns agree. The helper varies three of them, and
// changing the referral code or the email alone is enough for a new row.
TEST_F(Records, UniqueIndexOverFourUserColumns) {
    Empty("users");
    auto insert = [&](std::string name, std::string email, std::string referral) {
        userModel::User u;
        u.Username = std::move(name);
        u.Email = std::move(email);
        u.ReferralCode = std::move(referral);
        return userModel::UserTable().Insert(*db_, u);
    };
    EXPECT_TRUE(insert("a", "e", "").ok());
    auto dup = insert("a", "e", "");
    ASSERT_FALSE(dup.ok());
    // 1062 is the server's duplicate-key error, so the refusal comes from the index and not from a
    // check made beforehand.
    EXPECT_NE(dup.error().what().find("Error 1062"), std::string::npos) << dup.error().what();
    EXPECT_TRUE(insert("a", "e", "r").ok());
    EXPECT_TRUE(insert("a", "f", "").ok());
    // A unique index treats NULLs as different from each other. If an empty referral code were
    // stored as NULL, the second insert of the same name and email would have been accepted.
    auto nulls = db_->Query("SELECT count(*) FROM users WHERE referral_code IS NULL");
    EXPECT_EQ(nulls.value().rows[0][0].asInt(), 0);
}

// Distinguishes three states of a child list in JSON: null when it was not asked for, an empty
// array when it was loaded and nothing matched, and otherwise the matching rows.
TEST_F(Records, PreloadIsNullUnlessLoadedAndEmptyListWhenNone) {
    Empty("my_bot_commands");
    Empty("my_bot_command_buttons");
    MyBotCommand first;
    first.Command = "菜单";
    first.Content = "x";
    first.Weight = 5;
    // The list has to exist before the loop can append through it; a default-made record has none.
    first.Buttons = std::vector<MyBotCommandButton>{};
    // The values make filter and order show separately. With status = 1 and descending weight the
    // result is high (7), low (1); off has the largest weight, 9, and would come first if the
    // filter were lost.
    for (auto [name, status, weight] :
         {std::tuple{"low", 1, 1}, std::tuple{"off", 2, 9}, std::tuple{"high", 1, 7}}) {
        MyBotCommandButton b;
        b.Name = name;
        b.Business = "sendCommand";
        b.Status = status;
        b.Weight = weight;
        first.Buttons->push_back(b);
    }
    ASSERT_TRUE(MyBotCommandTable().Insert(*db_, first).ok());
    // Inserting the owner also inserts its buttons and writes the new owner id into the records in
    // memory.
    for (const auto& b : *first.Buttons) EXPECT_EQ(b.MyBotCommandId, first.Id);
    MyBotCommand second;
    second.Command = "程序介绍";
    second.Content = "y";
    second.Weight = 5;
    ASSERT_TRUE(MyBotCommandTable().Insert(*db_, second).ok());

    auto plain = MyBotCommandTable().Find().All(*db_);
    ASSERT_EQ(plain.value().size(), 2u);
    // The buttons are in the database by now, yet stay null because this query did not preload
    // them.
    EXPECT_TRUE(MyBotCommandTable().ToJson(plain.value())[0]["buttons"].is_null());

    // Drops the entries of the inserts and of the plain listing, so that the count below covers
    // the preloading query alone.
    log_->clear();
    // Both commands have weight 5, so the id decides their order. The condition and order given to
    // Preload apply to the buttons and do not remove a command that has none.
    auto loaded = MyBotCommandTable()
                      .Find()
                      .Where("status = ?", {1})
                      .Order("weight desc,id asc")
                      .Preload("buttons", {"status = ?", {1}, "weight  DESC"})
                      .All(*db_);
    ASSERT_TRUE(loaded.ok());
    Json j = MyBotCommandTable().ToJson(loaded.value());
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["command"], "菜单");  // equal weights: ascending id
    ASSERT_EQ(j[0]["buttons"].size(), 2u);
    EXPECT_EQ(j[0]["buttons"][0]["name"], "high");
    EXPECT_EQ(j[0]["buttons"][1]["name"], "low");
    // The second command never had a list, so the empty array comes from the preload itself.
    EXPECT_TRUE(j[1]["buttons"].is_array());
    EXPECT_TRUE(j[1]["buttons"].empty());
    auto entries = log_->entries();
    ASSERT_EQ(entries.size(), 2u);  // one query per level
    // The children of both owners are fetched with a single IN list, in the order the owners were
    // returned. The log shows bound values in place of placeholders, and the two spaces before
    // DESC show that the order text is passed on as written.
    EXPECT_NE(entries[1].find("(`my_bot_command_buttons`.`my_bot_command_id` IN (" +
                              std::to_string(first.Id) + "," + std::to_string(second.Id) +
                              ")) AND (status = 1) ORDER BY weight  DESC"),
              std::string::npos)
        << entries[1];

    // Deleting the owner leaves its buttons.
    ASSERT_TRUE(MyBotCommandTable().Delete(*db_, first).ok());
    // Counts without a status filter, so the button with status 2 is included and all three must
    // still be there.
    auto left =
        MyBotCommandButtonTable().Find().Where("my_bot_command_id = ?", {first.Id}).Count(*db_);
    EXPECT_EQ(left.value(), 3);
}

// Inserts a record three levels deep and reads it back with some columns left out. It checks which
// values come back and pins the exact key order at every level, so adding, removing or moving a
// JSON field means changing these lists too.
TEST_F(Records, CustomApiJsonKeysInFieldOrderWithNestedChildren) {
    MyBotUserOwnApi api;
    api.Command = "随机一言";
    api.MatchingRule = "ExactMatch";
    api.Url = "http://q";
    // Token, price and url are given real values so that their empty counterparts further down can
    // be put down to Omit and not to missing data.
    api.Token = "secret-token";
    api.Price = 9;
    api.Buttons = std::vector<MyBotUserOwnApiButton>(1);
    (*api.Buttons)[0].Name = "菜单";
    (*api.Buttons)[0].Business = "sendCommand";
    MyBotUserOwnApiFormItem item;
    item.ParamName = "q";
    item.ParamIndex = 1;
    // The lighter option is stored first, so the order expected later cannot be mere insertion
    // order.
    item.Options = std::vector<MyBotUserOwnApiFormItemOption>(2);
    (*item.Options)[0].Value = "a";
    (*item.Options)[0].Weight = 1;
    (*item.Options)[1].Value = "b";
    (*item.Options)[1].Weight = 3;
    api.FormItems = std::vector<MyBotUserOwnApiFormItem>{item};
    // One call stores the api, its button, its form item and that item's options; the preloads
    // below can find them only if each level received its parent's id.
    ASSERT_TRUE(MyBotUserOwnApiTable().Insert(*db_, api).ok());

    // Omitted columns are not read, so their members keep the zero value. The dotted name reaches
    // one level further down: options belong to the form items loaded by the preload before it,
    // and an empty condition leaves them unfiltered.
    auto got = MyBotUserOwnApiTable()
                   .Find()
                   .Where("id = ?", {api.Id})
                   .Omit({"url", "token", "authorization_name", "price"})
                   .Preload("buttons", {"status = ?", {1}, "weight  DESC"})
                   .Preload("form_items")
                   .Preload("form_items.options", {"", {}, "weight  DESC"})
                   .First(*db_);
    ASSERT_TRUE(got.ok()) << got.error().what();
    Json j = MyBotUserOwnApiTable().ToJson(got.value());
    // The omitted columns url, token, authorization_name and price keep their keys; leaving a
    // column out blanks the value and does not change the shape of the object.
    EXPECT_EQ(Keys(j), (std::vector<std::string>{"id",
                                                 "command",
                                                 "matching_rule",
                                                 "url",
                                                 "desc",
                                                 "submit_button_text",
                                                 "starting_execution",
                                                 "methods",
                                                 "json_response",
                                                 "require_price",
                                                 "price",
                                                 "authorization_name",
                                                 "token",
                                                 "require_query_param",
                                                 "content",
                                                 "image_url",
                                                 "images",
                                                 "video_url",
                                                 "audio_url",
                                                 "data",
                                                 "first_key_value",
                                                 "second_key_value",
                                                 "third_key_value",
                                                 "fourth_key_value",
                                                 "fifth_key_value",
                                                 "sixth_key_value",
                                                 "status",
                                                 "buttons",
                                                 "form_items",
                                                 "created_at",
                                                 "updated_at",
                                                 "displayCreatedAt",
                                                 "displayUpdatedAt"}));
    EXPECT_EQ(j["url"], "");
    EXPECT_EQ(j["token"], "");
    EXPECT_EQ(j["price"], 0);
    EXPECT_EQ(j["require_price"], false);
    // The row has a creation time, but neither loading nor ToJson fills in the display text.
    EXPECT_EQ(j["displayCreatedAt"], "");
    EXPECT_EQ(
        Keys(j["buttons"][0]),
        (std::vector<std::string>{
            "id", "my_bot_user_own_api_id", "name", "command_content", "fill_content", "fill_tip",
            "url", "business", "button_style_type", "button_is_plain", "button_is_round", "status",
            "weight", "created_at", "updated_at", "displayCreatedAt", "displayUpdatedAt"}));
    ASSERT_EQ(j["form_items"].size(), 1u);
    EXPECT_EQ(Keys(j["form_items"][0]),
              (std::vector<std::string>{
                  "id", "my_bot_user_own_api_id", "placeholder", "default_value", "param_name",
                  "param_index", "param_index_name", "type", "status", "weight", "options",
                  "created_at", "updated_at", "displayCreatedAt", "displayUpdatedAt"}));
    // The test never set a type on the item, so 1 is a default.
    EXPECT_EQ(j["form_items"][0]["type"], 1);
    ASSERT_EQ(j["form_items"][0]["options"].size(), 2u);
    // Option b has weight 3 and a has 1, so descending order puts b first although it was inserted
    // second.
    EXPECT_EQ(j["form_items"][0]["options"][0]["value"], "b");
    EXPECT_EQ(Keys(j["form_items"][0]["options"][0]),
              (std::vector<std::string>{"id", "my_bot_user_own_api_form_item_id", "label", "value",
                                        "weight", "status", "created_at", "updated_at",
                                        "displayCreatedAt", "displayUpdatedAt"}));
}

// Works on records in memory without storing them. The reset question and answer are filled in,
// and the exact key list makes the test fail if either gains a key. The password keeps its key, so
// code that returns an account has to leave that value out itself, as the Omit in the next test
// does.
TEST_F(Records, AccountJsonHidesSecretsAndNestsProfiles) {
    userModel::User u;
    u.Id = 5;
    u.Username = "x";
    u.PasswordResetQuestion = "q";
    u.PasswordResetAnswer = "a";
    u.Ip = "1.2.3.4";
    Json j = userModel::UserTable().ToJson(u);
    EXPECT_EQ(Keys(j), (std::vector<std::string>{"id",
                                                 "role_id",
                                                 "username",
                                                 "password",
                                                 "password_hint",
                                                 "email",
                                                 "phone_number",
                                                 "ip_address",
                                                 "balance",
                                                 "display_balance",
                                                 "credits",
                                                 "register_mode",
                                                 "created_at",
                                                 "updated_at",
                                                 "displayCreatedAt",
                                                 "displayUpdatedAt",
                                                 "status",
                                                 "authentication_status",
                                                 "send_authentication_sms_code_count",
                                                 "profile",
                                                 "disabled_reason",
                                                 "referral_code",
                                                 "expand",
                                                 "ip_location"}));
    // Unlike a list that was not loaded, a single nested record is written as a full object with
    // default values, here down to the avatar frame inside the profile.
    EXPECT_EQ(Keys(j["profile"]),
              (std::vector<std::string>{"user_id", "avatar_url", "src_type", "nickname",
                                        "biography", "age", "gender", "display_gender", "hobby",
                                        "hometown", "avatar_frame_id", "avatar_frame", "created_at",
                                        "updated_at", "displayCreatedAt", "displayUpdatedAt",
                                        "expand", "ip_location", "last_login_at"}));
    EXPECT_EQ(Keys(j["profile"]["avatar_frame"]),
              (std::vector<std::string>{"id", "avatar_frame_id", "src", "price", "name", "desc",
                                        "width", "height", "top", "left", "border_radius",
                                        "created_at", "updated_at", "displayCreatedAt",
                                        "displayUpdatedAt", "weight", "status"}));

    // A default-made record is enough, because the keys do not depend on the values.
    Json admin = adminModel::AdminTable().ToJson(adminModel::Admin{});
    EXPECT_EQ(Keys(admin), (std::vector<std::string>{
                               "id", "role_id", "account", "password", "password_tip", "balance",
                               "email", "phone_number", "created_at", "updated_at",
                               "displayCreatedAt", "displayUpdatedAt", "status", "profile"}));
    EXPECT_EQ(
        Keys(admin["profile"]),
        (std::vector<std::string>{"id", "admin_id", "avatar_url", "nickname", "biography",
                                  "src_type", "created_at", "updated_at", "displayCreatedAt",
                                  "displayUpdatedAt", "expand", "ip_location", "last_login_at"}));
}

// The profile is found through its AdminID, which holds the owner's id. The admin is inserted
// first because its id is known only after that.
TEST_F(Records, HasOneProfileLoadsByOwnerId) {
    adminModel::Admin a;
    a.Account = "with-profile";
    a.Password = "h";
    ASSERT_TRUE(adminModel::AdminTable().Insert(*db_, a).ok());
    adminModel::AdminProfile p;
    p.AdminID = a.Id;
    p.Nickname = "管理员";
    p.Biography = "b";
    ASSERT_TRUE(adminModel::AdminProfileTable().Insert(*db_, p).ok());
    auto got = adminModel::AdminTable()
                   .Find()
                   .Where("id = ?", {a.Id})
                   .Omit({"password"})
                   .Preload("profile")
                   .First(*db_);
    ASSERT_TRUE(got.ok());
    // The hash was stored as "h"; Omit kept it out of the query, and the preload still works
    // because id was selected.
    EXPECT_EQ(got.value().Password, "");
    EXPECT_EQ(got.value().Profile.Nickname, "管理员");
    EXPECT_EQ(got.value().Profile.AdminID, a.Id);
}

// First reports a missing row as an error that IsNotFound recognises, while All on the same
// condition succeeds with an empty list. Callers of First have to separate this case from a real
// failure.
TEST_F(Records, FirstOfNothingIsRecordNotFound) {
    log_->clear();
    auto none = MyBotCommandTable().Find().Where("id = ?", {987654}).First(*db_);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().what(), "record not found");
    EXPECT_TRUE(zv::db::IsNotFound(none.error()));
    auto entries = log_->entries();
    // A missing row is logged once, as a single entry that carries both the message and the
    // statement.
    ASSERT_EQ(entries.size(), 1u);
    // The entry names the file that made the call, this one, and not a source file of the database
    // layer.
    EXPECT_NE(entries[0].find("records_test.cpp:"), std::string::npos) << entries[0];
    EXPECT_NE(entries[0].find(" record not found\n["), std::string::npos) << entries[0];
    EXPECT_NE(entries[0].find("[rows:0] SELECT "), std::string::npos) << entries[0];
    // First adds the order by primary key and the limit by itself, so among several matches it
    // returns the one with the lowest id.
    EXPECT_NE(entries[0].find("WHERE id = 987654 ORDER BY `my_bot_commands`.`id` LIMIT 1"),
              std::string::npos)
        << entries[0];
    // A listing that finds nothing is an empty list, not a failure.
    auto list = MyBotCommandTable().Find().Where("id = ?", {987654}).All(*db_);
    ASSERT_TRUE(list.ok());
    EXPECT_TRUE(list.value().empty());
}

TEST_F(Records, TransactionRollsBackUnlessCommitted) {
    // The test inserts a fixed id and expects exact counts, so rows from elsewhere would break it.
    Empty("jwts");
    {
        // The block ends the transaction's life without a commit, and its destructor has to roll
        // back. The count after the block runs on the pool and finds nothing.
        auto tx = db_->Begin();
        ASSERT_TRUE(tx.ok());
        jwtModel::Jwt j;
        j.Id = 1;
        j.UserSecret = "u";
        j.AdminSecret = "a";
        ASSERT_TRUE(jwtModel::JwtTable().Insert(tx.value(), j).ok());
    }
    EXPECT_EQ(jwtModel::JwtTable().Find().Count(*db_).value(), 0);
    // The returned status decides: success commits, as the count of 1 shows. Id 1 is free again
    // because the first insert was undone.
    auto st = db_->Transaction([](zv::db::Session& s) -> zv::Status {
        jwtModel::Jwt j;
        j.Id = 1;
        j.UserSecret = "u";
        j.AdminSecret = "a";
        return jwtModel::JwtTable().Insert(s, j);
    });
    EXPECT_TRUE(st.ok());
    EXPECT_EQ(jwtModel::JwtTable().Find().Count(*db_).value(), 1);
    // An owner whose child fails leaves neither behind.
    MyBotCommand c;
    c.Command = "bad";
    c.Content = "x";
    c.Buttons = std::vector<MyBotCommandButton>(1);
    (*c.Buttons)[0].Name = std::string(300, 'n');  // too long for varchar(191)
    // The name has 300 characters where the column takes 191, so the child's insert fails after
    // the owner's. The count of 0 shows that Insert wraps both in one transaction.
    EXPECT_FALSE(MyBotCommandTable().Insert(*db_, c).ok());
    EXPECT_EQ(MyBotCommandTable().Find().Where("command = ?", {"bad"}).Count(*db_).value(), 0);
}

// Uses its own pool with small limits: one idle connection, four open, and 100 ms of grace for
// those above the idle limit. The numbers go from three open while leased, to three idle just
// after release, to one once the grace has passed.
TEST_F(Records, ConnectionsBeyondTheIdleLimitLingerThenClose) {
    auto opened = zv::db::Database::Open(
        dbtest::Options(schema_),
        {.maxIdle = 1, .maxOpen = 4, .surplusLinger = std::chrono::milliseconds(100)}, {});
    ASSERT_TRUE(opened);
    auto db = opened.value();
    {
        std::vector<zv::db::Database::Lease> held;
        // Holding all three leases at once forces three separate connections; taken and released
        // in turn they would share one.
        for (int i = 0; i < 3; ++i) held.push_back(std::move(db->Acquire().value()));
        EXPECT_EQ(db->stats().open, 3);
    }
    // Released together: kept for a burst that comes back soon.
    EXPECT_EQ(db->stats().idle, 3);
    // Borrows one of the three lingering connections and gives it back, so nothing new is opened.
    ASSERT_TRUE(db->Query("SELECT 1").ok());
    EXPECT_EQ(db->stats().open, 3);
    // Statements now and then keep one in use; the two left idle go at a release once they have
    // lingered (the bound is below the reaper's period, which would close them too).
    EXPECT_TRUE(testsupport::Eventually(
        [&] {
            EXPECT_TRUE(db->Query("SELECT 1").ok());
            return db->stats().open == 1;
        },
        std::chrono::seconds(2)));
    EXPECT_EQ(db->stats().idle, 1);
}

// Six threads share two connections, so most calls have to wait for one. The second half changes
// the idle limit on a pool at rest and checks what is closed.
TEST_F(Records, PoolLimitsAndConcurrentUse) {
    auto db = Open();
    db->SetMaxOpenConns(2);
    db->SetMaxIdleConns(1);
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 20; ++k) {
                // Each query asks for its own number back, so an answer delivered to the wrong
                // thread would be noticed and not counted.
                auto r = db->Query("SELECT ?", {int64_t{k}});
                if (r.ok() && r.value().rows[0][0].asInt() == k) ++ok;
                // Checked while the other threads are running, since the open limit must hold at
                // any moment and not just at the end.
                EXPECT_LE(db->stats().open, 2);
            }
        });
    }
    for (auto& t : threads) t.join();
    // 6 threads times 20 queries; a lower number means a failed or mixed-up answer.
    EXPECT_EQ(ok.load(), 120);
    // May be 2 although the idle limit is 1, because a connection above the limit lingers for a
    // while after its release.
    EXPECT_LE(db->stats().idle, 2);
    // Setting the limit again, even to the same value, closes the surplus at once without waiting
    // for it to linger.
    db->SetMaxIdleConns(1);
    EXPECT_LE(db->stats().idle, 1);
    // With a limit of zero nothing lingers: the connection used by the next query is closed on
    // release, leaving none idle and none open.
    db->SetMaxIdleConns(0);
    (void)db->Query("SELECT 1");
    EXPECT_EQ(db->stats().idle, 0);
    EXPECT_EQ(db->stats().open, 0);
}

}  // namespace

namespace {

// The server drops the pool's connection while nobody uses it. The next read must succeed on a new
// one, without an error for the caller or in the log.
TEST_F(Records, ReadsSurviveAConnectionKilledWhileIdle) {
    auto log = std::make_shared<dbtest::CaptureWriter>();
    auto db = Open(log, zv::db::LogLevel::Error);
    // With a single connection allowed, the id read below is certain to be the one the next query
    // would reuse.
    db->SetMaxOpenConns(1);
    db->SetMaxIdleConns(1);
    auto id = db->Query("SELECT CONNECTION_ID()");
    ASSERT_TRUE(id.ok());
    // Sent through a separate pool, so that the killing connection is not the one being killed.
    ASSERT_TRUE(Root()->Exec("KILL ?", {id.value().rows[0][0].asInt()}).ok());
    auto again = db->Query("SELECT CONNECTION_ID()");
    ASSERT_TRUE(again.ok()) << again.error().what();
    // A different id proves that the read ran on a replacement connection.
    EXPECT_NE(again.value().rows[0][0].asInt(), id.value().rows[0][0].asInt());
    EXPECT_TRUE(log->entries().empty());
    // The dead connection no longer counts as open; otherwise the limit of one would leave no room
    // for its replacement.
    EXPECT_EQ(db->stats().open, 1);
}

// A borrower that finds every connection taken gives up after the set time with an error that
// names the limit, so a leaked lease cannot block callers for good.
TEST_F(Records, WaitingForAConnectionIsBounded) {
    auto db = Open();
    db->SetMaxOpenConns(1);
    db->SetWaitTimeout(std::chrono::milliseconds(200));
    // Takes the single connection, so the query below has nothing to borrow and must wait the full
    // time.
    auto held = db->Acquire();
    ASSERT_TRUE(held.ok());
    auto start = std::chrono::steady_clock::now();
    auto refused = db->Query("SELECT 1");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().what(), "sql: no free connection within 200 ms");
    // Ten milliseconds of slack allow for timer rounding; the point is that the query waited and
    // was not refused at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
    // Assigning an empty lease releases the old one. Without this the last query would wait 200 ms
    // and fail as well.
    held.value() = zv::db::Database::Lease();  // handed back
    EXPECT_TRUE(db->Query("SELECT 1").ok());
}

// Checks two ways in which a dead idle connection is kept from callers: it is removed from the
// pool while nobody asks, and it is noticed when a statement borrows it soon after the kill.
TEST_F(Records, IdleConnectionsTheServerClosedAreDroppedUnused) {
    auto db = Open();
    db->SetMaxOpenConns(1);
    db->SetMaxIdleConns(1);
    auto id = db->Query("SELECT CONNECTION_ID()");
    ASSERT_TRUE(id.ok());
    ASSERT_TRUE(Root()->Exec("KILL ?", {id.value().rows[0][0].asInt()}).ok());
    // Nobody uses the pool: the half-closed connection still goes.
    EXPECT_TRUE(
        testsupport::Eventually([&] { return db->stats().open == 0; }, std::chrono::seconds(15)));
    // A write, which is never repeated, finds no dead connection either.
    auto again = db->Query("SELECT CONNECTION_ID()");
    ASSERT_TRUE(again.ok());
    const int64_t killed = again.value().rows[0][0].asInt();
    // Kept in a variable because the polling below reuses it; calling Root() again would open a
    // new pool on each attempt.
    auto root = Root();
    ASSERT_TRUE(root->Exec("KILL ?", {killed}).ok());
    // KILL returns before the server has finished closing the thread. Waiting until the process
    // list no longer shows it makes sure that the write meets a connection that is really gone.
    ASSERT_TRUE(testsupport::Eventually([&] {
        auto left = root->Query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ?",
                                {killed});
        return left.ok() && left.value().rows[0][0].asInt() == 0;
    }));
    // Exec counts as a write, which is not repeated after a lost connection, so success means that
    // the dead connection was replaced before the statement was sent.
    auto write = db->Exec("DO 1");
    EXPECT_TRUE(write.ok()) << write.error().what();
}

}  // namespace
