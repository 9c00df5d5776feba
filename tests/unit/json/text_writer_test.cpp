/*
 * Holds the direct JSON writers to the output of nlohmann's encoder. AppendString is compared byte
 * for byte with EnvelopeForm, which takes the library's dump and adds the HTML escapes. A table
 * record is then written as text, parsed back and compared with the table's own ToJson, so the two
 * ways of writing a record have to agree.
 */
#include "platform/json/text_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/models/myBotModel/my_bot_user_own_api.hpp"

namespace {

// What the envelope makes of a text: the encoder's dump, then the HTML-safe escapes.
std::string EnvelopeForm(const std::string& text) {
    // Compact output with ensure_ascii off, so U+2028 and U+2029 remain as raw bytes for the loop
    // to find. The replace handler turns malformed UTF-8 into U+FFFD where the default would
    // throw.
    std::string dumped =
        nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    for (size_t i = 0; i < dumped.size(); ++i) {
        char c = dumped[i];
        // The escapes go in after the dump: added to the text before it, their backslashes would
        // be escaped a second time.
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else if (dumped.compare(i, 3, "\xE2\x80\xA8") == 0) {
            out += "\\u2028";
            // The separator takes three bytes: two are skipped here and the third by the loop's
            // own step.
            i += 2;
        } else if (dumped.compare(i, 3, "\xE2\x80\xA9") == 0) {
            out += "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

TEST(AppendString, WritesWhatTheEnvelopeWrites) {
    // The text with a zero byte passes its length, 10, because construction from a plain literal
    // would stop after "nul". The literal before "end" is split off since "e" is a hex digit and
    // would extend the escape.
    const std::string cases[] = {
        "",
        "plain",
        "温度：21.5℃",
        "<span style='color:red;'>a & b</span>",
        "quote \" backslash \\ slash /",
        std::string("\b\f\n\r\t\x01\x1f\x7f", 8),
        std::string("nul\0inside", 10),
        "line\xE2\x80\xA8"
        "para\xE2\x80\xA9"
        "end",
        "\xE2\x80\x99 right quote stays",
        "emoji \xF0\x9F\x98\x80",
        "\xFF bad lead",
        "cut \xE4\xBD",
        "overlong \xC0\xAF and \xE0\x80\xAF",
        "surrogate \xED\xA0\x80",
        "too high \xF4\x90\x80\x80",
        "stray continuation \x80\xBF <&>",
        "mixed \xE4\xBD\xA0 \xFE \xE2\x80\xA8 <",
    };
    for (const auto& text : cases) {
        std::string out;
        zv::json::AppendString(out, text);
        // The expected form includes the surrounding quotes, so AppendString must write them too,
        // even for the empty text.
        EXPECT_EQ(out, EnvelopeForm(text)) << testing::PrintToString(text);
    }
}

TEST(AppendNumber, IntegersAndDoubles) {
    std::string out;
    // Written as a subtraction because 9223372036854775808 does not fit in int64_t, so the minimum
    // cannot be spelled as one literal.
    zv::json::AppendNumber(out, int64_t{-9223372036854775807LL - 1});
    out += ' ';
    zv::json::AppendNumber(out, 2.5);
    out += ' ';
    zv::json::AppendBool(out, false);
    EXPECT_EQ(out, "-9223372036854775808 2.5 false");
}

TEST(TableJsonText, RecordsWithChildrenParseBackInFieldOrder) {
    using namespace myBotModel;
    MyBotUserOwnApi api;
    api.Id = 7;
    api.Command = "a<b>&\"c\"";
    api.RequirePrice = true;
    // Loaded but empty, which must print as []. The unloaded record further down has the same
    // lists unset and must print null.
    api.Buttons = std::vector<MyBotUserOwnApiButton>{};
    MyBotUserOwnApiFormItem item;
    item.ParamName = "q";
    item.Options = std::vector<MyBotUserOwnApiFormItemOption>(1);
    api.FormItems = std::vector<MyBotUserOwnApiFormItem>{item};

    const std::string text = MyBotUserOwnApiTable().JsonText(api);
    EXPECT_EQ(text.find('<'), std::string::npos);
    EXPECT_EQ(text.find('&'), std::string::npos);
    EXPECT_NE(text.find(R"("command":"a\u003cb\u003e\u0026\"c\"")"), std::string::npos) << text;
    // Finding the two keys side by side pins their order as well as the empty list.
    EXPECT_NE(text.find(R"("buttons":[],"form_items":[{)"), std::string::npos) << text;

    auto j = nlohmann::ordered_json::parse(text);
    // Parsing undoes the escapes, so the original command with its <, > and & must come back.
    EXPECT_EQ(j["command"], api.Command);
    EXPECT_EQ(j["require_price"], true);
    EXPECT_EQ(j["form_items"][0]["options"].size(), 1u);
    EXPECT_TRUE(j["form_items"][0]["options"][0]["weight"].is_number_integer());
    EXPECT_EQ(j.begin().key(), "id");
    EXPECT_EQ(j, MyBotUserOwnApiTable().ToJson(api));

    MyBotUserOwnApi unloaded;
    auto u = nlohmann::ordered_json::parse(MyBotUserOwnApiTable().JsonText(unloaded));
    EXPECT_TRUE(u["buttons"].is_null());
    EXPECT_TRUE(u["form_items"].is_null());
    EXPECT_EQ(MyBotUserOwnApiTable().JsonText(std::vector<MyBotUserOwnApi>{}), "[]");
}

}  // namespace
