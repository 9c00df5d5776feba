/*
 * Runs declared endpoints against requests built in memory, with no server. MakeContext builds the
 * request, RunRoute declares a Service method and calls its handler at once, and Answer parses the
 * JSON envelope left in the response. The Service methods react to particular ids, so a test picks
 * the outcome through its input. The tests cover where a record is read from, how each kind of
 * result is answered, values taken from the context, and the options kept by a declaration.
 */
#include "app/common/endpoint/endpoint.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/models/myBotModel/my_bot_command.hpp"

namespace {

// Covers an integer, a string and a bool; id is the required one, so a request without it is
// refused before the operation runs.
struct Edit {
    int64_t Id = 0;
    std::string Content;
    bool Plain = false;

    static const zv::http::Schema<Edit>& Schema() {
        using zv::http::Field;
        static const zv::http::Schema<Edit> schema{
            "Edit",
            {
                Field("id", &Edit::Id).Required("ID不能为空"),
                Field("content", &Edit::Content),
                Field("plain", &Edit::Plain),
            }};
        return schema;
    }
};

struct Service {
    zv::Result<myBotModel::MyBotCommand> Update(const Edit& e) const {
        // Certain ids select an outcome: 404 fails here, 1 fails in Remove, and 205 makes Whoami
        // choose its own code and message. Other tests must avoid them where they expect plain
        // success.
        if (e.Id == 404) return zv::Error("找不到此指令");
        myBotModel::MyBotCommand row;
        row.Id = e.Id;
        row.Content = e.Content;
        row.Status = e.Plain ? 1 : 0;
        return row;
    }
    zv::Result<std::vector<myBotModel::MyBotCommand>> List() const {
        // An empty list, not a failure: the answer must show it as [] and not as null.
        return std::vector<myBotModel::MyBotCommand>{};
    }
    zv::Status Remove(const Edit& e) const {
        if (e.Id == 1) return zv::Error("指令删除失败：gone");
        return std::nullopt;
    }
    // Context values after the record; the success code chosen by the operation.
    response::Reply<std::string> Whoami(const Edit& e, contextValues::AdminID admin,
                                        contextValues::ClientAddress address) const {
        const std::string who = std::to_string(admin.value) + "@" + address.value;
        if (e.Id == 205) return {who, 205, "另一个消息"};
        // With no code or message given, the answer falls back to 200 and the message of the
        // route.
        return {who};
    }
    response::Outcome<std::string> Guarded(contextValues::CurrentToken token) const {
        // The pointer is null when no token was put in the context. The refusal then goes out as a
        // plain 429 with this text, outside the envelope.
        if (token.token == nullptr) return response::Refusal{429, "Limit exceeded"};
        return token.token->Raw;
    }
};

const Service kService;

// Runs a route declared on the test service.
template <class Op>
void RunRoute(zv::http::Context& c, std::string_view msg, Op op, endpoint::Traits traits = {}) {
    // The endpoint is a temporary that lasts until the end of this statement, long enough for the
    // handler to finish.
    endpoint::Declare(msg, kService, op, traits).handler(c);
}

zv::http::Context MakeContext(std::string method, std::string contentType, std::string query,
                              std::string body) {
    zv::http::Request req;
    req.method = std::move(method);
    req.path = "/x";
    req.rawQuery = std::move(query);
    req.body = std::move(body);
    // An empty type leaves the header out altogether, which is how the tests express a request
    // without a Content-Type.
    if (!contentType.empty()) req.headers.Set("Content-Type", std::move(contentType));
    return zv::http::Context(std::move(req));
}

nlohmann::json Answer(const zv::http::Context& c) {
    // Holds for refused input and business errors too, since they differ only in the code inside
    // the envelope. A response outside the envelope must be checked directly, as its body need not
    // be JSON and parse would throw.
    EXPECT_EQ(c.Res().status, 200);
    return nlohmann::json::parse(c.Res().Body());
}

}  // namespace

TEST(Endpoint, BindsByContentTypeOrFromTheJsonBody) {
    struct Case {
        const char* what;
        std::string method, type, query, body;
        endpoint::Source source;
        // 0 can serve as the marker because the required id may not be 0, so no accepted request
        // carries it.
        int64_t wantId;  // 0: the request is refused
        std::string wantContent;
    };
    const auto byType = endpoint::Source::ContentType;
    const auto json = endpoint::Source::JsonBody;
    // Sources are merged field by field for a form: in the urlencoded POST, id 5 from the body
    // beats 3 from the query, while content still comes from the query as "q". A JSON body
    // replaces the query instead, so id is 9 there. With the JSON source, a query id doesn't make
    // up for a missing body.
    const Case cases[] = {
        {"GET reads the query", "GET", "application/json", "id=7&content=a+b", R"({"id":9})",
         byType, 7, "a b"},
        {"JSON body", "PUT", "application/json; charset=utf-8", "id=3", R"({"id":9,"content":"x"})",
         byType, 9, "x"},
        {"urlencoded body before the query", "POST", "application/x-www-form-urlencoded",
         "id=3&content=q", "id=5", byType, 5, "q"},
        {"DELETE with a query id and no body", "DELETE", "", "id=4", "", byType, 4, ""},
        {"DELETE reads no form body", "DELETE", "application/x-www-form-urlencoded", "id=4",
         "id=6&content=b", byType, 4, ""},
        {"DELETE with a form body only", "DELETE", "application/x-www-form-urlencoded", "", "id=6",
         byType, 0, ""},
        {"JSON source ignores the content type", "POST", "text/plain", "id=3", R"({"id":8})", json,
         8, ""},
        {"JSON source with no body", "POST", "", "id=3", "", json, 0, ""},
    };
    for (const auto& k : cases) {
        auto c = MakeContext(k.method, k.type, k.query, k.body);
        RunRoute(c, "更新成功", &Service::Update, {.source = k.source});
        auto j = Answer(c);
        if (k.wantId == 0) {
            EXPECT_EQ(j["code"], 42200) << k.what;
            // A refused request has no row in data, so the checks below would not apply.
            continue;
        }
        ASSERT_EQ(j["code"], 200) << k.what << ": " << j.dump();
        EXPECT_EQ(j["msg"], "更新成功") << k.what;
        EXPECT_EQ(j["data"]["id"], k.wantId) << k.what;
        EXPECT_EQ(j["data"]["content"], k.wantContent) << k.what;
    }
}

TEST(Endpoint, AnswersEveryOutcomeInTheEnvelope) {
    struct Case {
        std::string method, type, query, body;
        int wantCode;
        std::string wantMsg;
    };
    // An absent id gives the message from the schema, while a wrong type, broken JSON or a
    // non-numeric query value share one general message. All of these get 42200; the last row
    // passes binding and fails in the operation, hence 40000.
    const Case cases[] = {
        {"PUT", "application/json", "", R"({"content":"x"})", 42200, "ID不能为空"},
        {"PUT", "application/json", "", R"({"id":"7"})", 42200, "参数格式或类型错误"},
        {"PUT", "application/json", "", "{", 42200, "参数格式或类型错误"},
        {"PUT", "", "id=seven", "", 42200, "参数格式或类型错误"},
        {"PUT", "application/json", "", R"({"id":404})", 40000, "找不到此指令"},
    };
    for (const auto& k : cases) {
        auto c = MakeContext(k.method, k.type, k.query, k.body);
        RunRoute(c, "更新成功", &Service::Update);
        auto j = Answer(c);
        EXPECT_EQ(j["code"], k.wantCode) << k.body << k.query;
        EXPECT_EQ(j["msg"], k.wantMsg) << k.body << k.query;
        EXPECT_TRUE(j["data"].is_null());
        // The envelope's keys, in order.
        std::string body(c.Res().Body());
        // Order is checked on the raw text, because nlohmann::json sorts object keys when parsing
        // and would hide it.
        EXPECT_EQ(body.rfind("{\"code\":", 0), 0u) << body;
        EXPECT_LT(body.find("\"data\":"), body.find("\"msg\":"));
        EXPECT_LT(body.find("\"msg\":"), body.find("\"exec_time\":"));
    }
}

TEST(Endpoint, DataOfEachResultKind) {
    auto c = MakeContext("GET", "", "", "");
    RunRoute(c, "获取机器人指令完成", &Service::List);
    EXPECT_EQ(Answer(c)["data"], nlohmann::json::array());

    auto gone = MakeContext("DELETE", "", "id=1", "");
    RunRoute(gone, "删除成功", &Service::Remove);
    // The error text takes the place of the route's success message.
    EXPECT_EQ(Answer(gone)["msg"], "指令删除失败：gone");

    auto removed = MakeContext("DELETE", "", "id=2", "");
    RunRoute(removed, "删除成功", &Service::Remove);
    auto j = Answer(removed);
    EXPECT_EQ(j["code"], 200);
    EXPECT_TRUE(j["data"].is_null());

    // A record answers through its descriptor: every JSON key, children null until loaded.
    auto one = MakeContext("PUT", "application/json", "", R"({"id":3,"content":"<b>&"})");
    RunRoute(one, "更新成功", &Service::Update);
    std::string body(one.Res().Body());
    // Looks at the raw body, since parsing would turn the escapes back into <, > and & and hide
    // whether they were written.
    EXPECT_NE(body.find(R"("content":"\u003cb\u003e\u0026")"), std::string::npos) << body;
    auto row = Answer(one)["data"];
    EXPECT_TRUE(row["buttons"].is_null());
    // The operation never sets this field, yet its key must still be present.
    EXPECT_TRUE(row.contains("video_url"));
}

TEST(Endpoint, OperationsTakeContextValuesAndChooseTheirAnswer) {
    auto c = MakeContext("GET", "", "id=1", "");
    c.MutableReq().remoteAddress = "10.1.2.3";
    c.Set(contextValues::kIdKey, std::string("42"));
    RunRoute(c, "好", &Service::Whoami);
    auto j = Answer(c);
    EXPECT_EQ(j["code"], 200);
    EXPECT_EQ(j["msg"], "好");
    EXPECT_EQ(j["data"], "42@10.1.2.3");

    auto other = MakeContext("GET", "", "id=205", "");
    RunRoute(other, "好", &Service::Whoami);
    j = Answer(other);
    EXPECT_EQ(j["code"], 205);
    EXPECT_EQ(j["msg"], "另一个消息");
    // Neither an id nor an address was set on this context, so they arrive as 0 and an empty
    // string.
    EXPECT_EQ(j["data"], "0@");  // outside the guard: no administrator

    auto refused = MakeContext("POST", "", "", "");
    RunRoute(refused, "好", &Service::Guarded);
    // Answer can't be used here: the status is not 200 and the body is plain text.
    EXPECT_EQ(refused.Res().status, 429);
    EXPECT_EQ(refused.Res().Body(), "Limit exceeded");

    auto passed = MakeContext("POST", "", "", "");
    zv::jwt::Token token;
    token.Raw = "a.b.c";
    // Stored under the key that CurrentToken is read from, so Guarded now sees a token and returns
    // its Raw text as data.
    passed.Set(contextValues::kTokenKey, token);
    RunRoute(passed, "好", &Service::Guarded);
    EXPECT_EQ(Answer(passed)["data"], "a.b.c");
}

// Reads the options without calling the handler; callsOut was not named in the declaration and
// must stay false.
TEST(Endpoint, TraitsTravelWithTheDeclaration) {
    auto route = endpoint::Declare("好", kService, &Service::List,
                                   {.nonBlocking = true, .bodyToFile = true, .maxBodyBytes = 9});
    EXPECT_TRUE(route.options.nonBlocking);
    EXPECT_TRUE(route.options.bodyToFile);
    EXPECT_FALSE(route.options.callsOut);
    EXPECT_EQ(route.options.maxBodyBytes, 9u);
}
