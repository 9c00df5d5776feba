/*
 * Tests the three steps behind a user-defined bot command. BuildRequestUrl turns the matched
 * message into a request address, FillReply puts the JSON answer into the reply templates, and
 * PickLink chooses one piece of a multi-line text. The tests pass strings straight in and make no
 * request. Replies are mostly checked through their JSON form.
 */
#include "app/services/app/user/myBotService/custom_api.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "../support/quiet.hpp"
#include "app/services/app/user/myBotService/my_bot_service.hpp"

using namespace user::myBotService;
using myBotModel::MyBotUserOwnApi;
using myBotModel::MyBotUserOwnApiButton;
using myBotModel::MyBotUserOwnApiFormItem;
using myBotRequest::MyBotUserOwnApiResponse;

namespace {

using zvtest::Quiet;

// The index says which message parameter fills the slot, counted from 1.
MyBotUserOwnApiFormItem Slot(std::string name, int64_t index) {
    MyBotUserOwnApiFormItem item;
    item.ParamName = std::move(name);
    item.ParamIndex = index;
    return item;
}

// An empty optional means the slots were not loaded, which differs from a loaded but empty list.
MyBotUserOwnApi Api(std::string rule, std::string url,
                    std::optional<std::vector<MyBotUserOwnApiFormItem>> items) {
    MyBotUserOwnApi api;
    api.MatchingRule = std::move(rule);
    api.Url = std::move(url);
    api.FormItems = std::move(items);
    return api;
}

// Goes through the application's own JSON writer and parses the result, so the tests see the field
// names a client gets. Invalid output makes parse throw and fails the test.
nlohmann::json Reply(const UserOwnApiResponse& r) {
    std::string text;
    zv::json::FormOf(r).Write(r, text);
    return nlohmann::json::parse(text);
}

}  // namespace

using BuildUrl = Quiet;

TEST_F(BuildUrl, MatchingRules) {
    MyBotUserOwnApiResponse p;
    // The first two values need encoding: the space becomes a plus, and the & and = of the second
    // must not read as separators. The fourth and fifth stay unset, so slot 5 gives "e=".
    p.FirstParam = "a b";
    p.SecondParam = "中&=";
    p.ThirdParam = "three";
    p.Content = "hello world";
    using Items = std::vector<MyBotUserOwnApiFormItem>;
    struct Case {
        const char* what;
        MyBotUserOwnApi api;
        const char* url;
    };
    // The address is joined first: trailing question marks shrink to one, and an address with a
    // query gets &. Slots follow in list order, not by index. In the third case the unnamed slot
    // and index 7 are skipped, leaving c, a and e. Rule names are matched with exact case.
    const Case cases[] = {
        {"address ending in ? gets one ?",
         Api("ExactMatchWithParam", "http://r/x??", Items{Slot("q", 1)}), "http://r/x?q=a+b"},
        {"address with a query gets &",
         Api("ExactMatchWithParam", "http://r/x?k=v", Items{Slot("q", 1), Slot("w", 2)}),
         "http://r/x?k=v&q=a+b&w=%E4%B8%AD%26%3D"},
        {"slots in loaded order; unnamed and out-of-range slots skipped",
         Api("ExactMatchWithParam", "http://r/x",
             Items{Slot("c", 3), Slot("", 1), Slot("z", 7), Slot("a", 1), Slot("e", 5)}),
         "http://r/x?c=three&a=a+b&e="},
        {"first slot unnamed: empty query still joined",
         Api("ExactMatchWithParam", "http://r/x", Items{Slot("", 1), Slot("q", 2)}), "http://r/x?"},
        {"no slots loaded", Api("ExactMatchWithParam", "http://r/x?a=1", std::nullopt),
         "http://r/x?a=1&"},
        {"exact match keeps the address", Api("ExactMatch", "http://r/x?", Items{Slot("q", 1)}),
         "http://r/x?"},
        {"unknown rule keeps the address",
         Api("exactmatchwithparam", "http://r/x", Items{Slot("q", 1)}), "http://r/x"},
        {"substring sends the whole message",
         Api("SubstringMatching", "http://r/x", Items{Slot("m", 1), Slot("n", 2)}),
         "http://r/x?m=hello+world"},
    };
    for (const auto& c : cases) {
        auto url = BuildRequestUrl(c.api, p);
        ASSERT_TRUE(url.ok()) << c.what;
        EXPECT_EQ(url.value(), c.url) << c.what;
    }
}

TEST_F(BuildUrl, SubstringTakesTheFirstLinkOfAShortVideoMessage) {
    MyBotUserOwnApiResponse p;
    // The short-video link makes the function send a link instead of the whole message, yet it
    // takes the first link in the text, even one to another host.
    p.Content = "看看 http://other.example/a 然后 https://v.douyin.com/iR2abc/ 复制此链接";
    auto api = Api("SubstringMatching", "http://r/parse?", std::vector{Slot("url", 1)});
    auto url = BuildRequestUrl(api, p);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url.value(), "http://r/parse?url=http%3A%2F%2Fother.example%2Fa");

    p.Content = "https://v.douyin.com/iR2abc/复制";  // the Chinese text sticks to the link
    // The link runs to the next space, so the Chinese characters stay in it. They are
    // percent-encoded once as part of the link and again as a query value, which turns %E5 into
    // %25E5.
    EXPECT_EQ(
        BuildRequestUrl(api, p).value(),
        "http://r/parse?url=https%3A%2F%2Fv.douyin.com%2FiR2abc%2F%25E5%25A4%258D%25E5%2588%25B6");

    // The prefix is matched with exact case, so the whole message is sent.
    p.Content = "HTTPS://V.DOUYIN.COM/x is not the prefix";
    EXPECT_EQ(BuildRequestUrl(api, p).value(),
              "http://r/parse?url=HTTPS%3A%2F%2FV.DOUYIN.COM%2Fx+is+not+the+prefix");
}

TEST_F(BuildUrl, SubstringWithoutAUsableFirstSlotFails) {
    MyBotUserOwnApiResponse p;
    p.Content = "x";
    // Not loaded, empty, and first slot unnamed. The named second slot does not help, since this
    // rule looks at the first slot only.
    for (auto items : {std::optional<std::vector<MyBotUserOwnApiFormItem>>{},
                       std::optional{std::vector<MyBotUserOwnApiFormItem>{}},
                       std::optional{std::vector{Slot("", 1), Slot("q", 2)}}}) {
        auto url = BuildRequestUrl(Api("SubstringMatching", "http://r/x", items), p);
        ASSERT_FALSE(url.ok());
        EXPECT_EQ(url.error().what(), "子串匹配有且只能一个参数，请管理员前往后台配置");
    }
}

using Fill = Quiet;

TEST_F(Fill, AllTemplatesListsAndButtons) {
    MyBotUserOwnApi api;
    // A question mark after the braces makes a field optional: if missing, a note takes its place
    // and the reply still succeeds. Without it a missing field in the content fails the whole
    // reply.
    api.Content = "温度：{{.data.temp}}℃ 大数 {{.data.big}} 对象 {{.data.obj}} {{?.data.none}}";
    api.ImageUrl = "{{.data.cover}}";
    api.VideoUrl = "{{.data.video}}";
    api.AudioUrl = "{{.data.audio}}";
    api.Images = "{{.data.pics}}";
    // Names the list that drives the data part: one entry is built per element, and "Zelvar" in
    // the key templates stands for the index of that element.
    api.Data = "{{.data.list}}";
    api.FirstKeyValue = "{{.data.list.Zelvar.title}}";
    // The index also replaces the word outside the braces, so the second element gives "#1 1e+06".
    api.FourthKeyValue = "#Zelvar {{.data.list.Zelvar.n}}";
    // In item templates a missing field only leaves a note, even without the question mark.
    api.SixthKeyValue = "{{.data.list.Zelvar.missing}}";
    MyBotUserOwnApiButton b;
    b.Name = "再来一个";
    b.Business = "sendCommand";
    b.CommandContent = "随机";
    b.ButtonIsPlain = true;
    b.Url = "u";
    api.Buttons = std::vector{b};
    const std::string body = R"({"data":{"temp":21.5,"big":20210101,"obj":{"b":[1,null],"a":true},
        "cover":"http://img/c.png","video":"http://v/1.mp4","audio":"http://a/1.mp3",
        "pics":["http://img/1.png",2,{"k":"v"}],
        "list":[{"title":"一","n":1},{"title":"二","n":1000000},{"title":"三"}]}})";

    auto r = FillReply(api, body);
    ASSERT_TRUE(r.ok()) << r.error().what();
    auto j = Reply(r.value());
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    // nlohmann::json sorts; the writer's own order is checked on the text below
    std::string text;
    zv::json::FormOf(r.value()).Write(r.value(), text);
    EXPECT_TRUE(text.starts_with(R"({"content":)"));
    EXPECT_LT(text.find(R"("images":)"), text.find(R"("video_url":)"));
    EXPECT_LT(text.find(R"("audio_url":)"), text.find(R"("data":)"));
    EXPECT_LT(text.find(R"("buttons":)"), text.find(R"("expand":"")"));

    EXPECT_EQ(
        j["content"],
        "温度：21.5℃ 大数 2.0210101e+07 对象 map[a:true b:[1 <nil>]] [{{.data.none}}字段不存在]");
    // The single image comes first, then the elements of the list. Elements that are not strings
    // are kept as text: 2 becomes "2" and the object "map[k:v]".
    EXPECT_EQ(j["images"], nlohmann::json::parse(R"([
        {"src_type":2,"url":"http://img/c.png"},{"src_type":2,"url":"http://img/1.png"},
        {"src_type":2,"url":"2"},{"src_type":2,"url":"map[k:v]"}])"));
    EXPECT_EQ(j["video_url"], "http://v/1.mp4");
    EXPECT_EQ(j["audio_url"], "http://a/1.mp3");
    ASSERT_EQ(j["data"].size(), 3u);
    std::set<std::string> dids;
    for (const auto& d : j["data"]) {
        // Each entry gets an id of ten characters, and the ids within one reply must differ. Key
        // templates that were not set give empty strings.
        EXPECT_EQ(d["did"].get<std::string>().size(), 10u);
        dids.insert(d["did"]);
        EXPECT_EQ(d["second_key_value"], "");
    }
    EXPECT_EQ(dids.size(), 3u);
    EXPECT_EQ(j["data"][1]["first_key_value"], "二");
    EXPECT_EQ(j["data"][1]["fourth_key_value"], "#1 1e+06");
    EXPECT_EQ(j["data"][2]["fourth_key_value"], "#2 [{{.data.list.2.n}}字段不存在]");
    EXPECT_EQ(j["data"][0]["sixth_key_value"], "[{{.data.list.0.missing}}字段不存在]");
    // Button fields that were not set are still written, as empty strings or false.
    EXPECT_EQ(j["buttons"], nlohmann::json::parse(R"([{"name":"再来一个","url":"u",
        "business":"sendCommand","button_style_type":"","button_is_plain":true,
        "button_is_round":false,"fill_content":"","fill_tip":"","command_content":"随机","path":""}])"));
    EXPECT_EQ(j["expand"], "");
}

// An item's templates reach every position and every name that holds the index, however the
// rest of the answer is shaped.
TEST_F(Fill, ItemTemplatesReachEachIndexInPositionsAndNames) {
    MyBotUserOwnApi api;
    api.Content = "{{.rows.1.0}} {{.names.n1}}";
    api.Data = "{{.rows}}";
    // The index also works inside a name: for element 1, nZelvar becomes n1.
    api.FirstKeyValue = "{{.names.nZelvar}} {{.rows.Zelvar.0}} {{?.rows.Zelvar.1}}";
    std::string noise = "[";
    // Adds 10000 unrelated objects, each with a key n0 that also occurs under names, so a lookup
    // must follow the full path and not just the last name.
    for (int i = 0; i < 10000; ++i) noise += (i ? ",{\"n0\":1}" : "{\"n0\":1}");
    noise += "]";
    const std::string body = R"({"rows":[[7],[8,9],[]],"names":{"n0":"a","n1":"b","n2":"c"},)"
                             R"("noise":)" +
                             noise + "}";
    auto r = FillReply(api, body);
    ASSERT_TRUE(r.ok()) << r.error().what();
    auto j = Reply(r.value());
    EXPECT_EQ(j["content"], "8 b");
    ASSERT_EQ(j["data"].size(), 3u);
    // Row 0 is [7], so position 0 gives 7 and position 1 is missing. Row 2 is empty, so both
    // positions leave a note there.
    EXPECT_EQ(j["data"][0]["first_key_value"], "a 7 [{{.rows.0.1}}字段不存在]");
    EXPECT_EQ(j["data"][1]["first_key_value"], "b 8 9");
    EXPECT_EQ(j["data"][2]["first_key_value"],
              "c [{{.rows.2.0}}字段不存在] [{{.rows.2.1}}字段不存在]");
}

TEST_F(Fill, EmptyListsAreNullAndNullAnswerIsAnEmptyObject) {
    MyBotUserOwnApi api;
    api.Content = "固定";
    api.Buttons = std::vector<MyBotUserOwnApiButton>{};
    api.Images = "{{.pics}}";
    // A null answer counts as an object without fields. An images path that is missing or leads to
    // a string gives null, not an error, and an empty button list is written as null too.
    for (const char* body : {"null", " {} ", R"({"pics":"not a list"})"}) {
        auto r = FillReply(api, body);
        ASSERT_TRUE(r.ok()) << body;
        std::string text;
        zv::json::FormOf(r.value()).Write(r.value(), text);
        EXPECT_EQ(text, R"({"content":"固定","images":null,"video_url":"","audio_url":"",)"
                        R"("data":null,"buttons":null,"expand":""})")
            << body;
    }
}

TEST_F(Fill, FailureTexts) {
    const std::string err = "<span style='color:red;'>返回格式中未包含这些字段：[x]</span><br><br>";
    const std::string body = R"({"a":1})";
    struct Case {
        const char* what;
        // A pointer to member picks the template under test, so one loop can cover four fields.
        std::string MyBotUserOwnApi::*field;
        std::string tmpl;
        std::string text;
    };
    // The message lists the missing fields without braces or dot, and ends with the raw answer.
    // Only the content case also shows the partly filled text, where the a that was found is
    // already replaced by 1.
    const Case cases[] = {
        {"content", &MyBotUserOwnApi::Content, "a={{.a}} x={{.x}}",
         err + "a=1 x=[{{.x}}字段不存在]<br><br><span style='color:red;'>接口响应为：" + body +
             "</span>"},
        {"image", &MyBotUserOwnApi::ImageUrl, "{{.x}}",
         err + "<span style='color:red;'>接口响应为：" + body + "</span>"},
        {"video", &MyBotUserOwnApi::VideoUrl, "{{.x}}",
         err + "<span style='color:red;'>接口响应为：" + body + "</span>"},
        {"audio", &MyBotUserOwnApi::AudioUrl, "{{.x}}",
         err + "<span style='color:red;'>接口响应为：" + body + "</span>"},
    };
    for (const auto& c : cases) {
        MyBotUserOwnApi api;
        api.*(c.field) = c.tmpl;
        auto r = FillReply(api, body);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().what(), c.text) << c.what;
    }
}

TEST_F(Fill, AnswersThatAreNoObject) {
    MyBotUserOwnApi api;
    // The first three are valid JSON but no objects, and they fail with the same prefix as broken
    // text. The api has no templates set, so the error can come only from the answer.
    for (const char* body : {"[1,2]", "\"text\"", "42", "<html>500</html>", ""}) {
        auto r = FillReply(api, body);
        ASSERT_FALSE(r.ok()) << body;
        const std::string& t = r.error().what();
        EXPECT_TRUE(t.starts_with("解析 JSON 出错:")) << t;
        EXPECT_TRUE(t.ends_with(std::string("<br><br><span style='color:red;'>接口响应结果为：") +
                                body + "</span>"))
            << t;
        // The JSON library starts its exception texts with this tag; it must be removed before the
        // text is shown.
        EXPECT_EQ(t.find("[json.exception"), std::string::npos) << t;
    }
}

TEST(PickLink, IndexRule) {
    EXPECT_EQ(PickLink("only").value(), "only");
    // The choice among several pieces is random, so a single call would prove little. With two
    // pieces the first must come back each time.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(PickLink("first \nsecond").value(), "first");
    auto empty = PickLink("");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().what(), "暂无数据");
    // three pieces: the first is never drawn, the empty last one fails
    std::set<std::string> seen;
    // Many draws make it practically certain that both possible results turn up. Values and error
    // texts go into one set, so the comparison shows that both occur and nothing else does.
    for (int i = 0; i < 400; ++i) {
        auto r = PickLink("a \nb \n");
        seen.insert(r.ok() ? r.value() : r.error().what());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"b", "暂无数据"}));
}
