/*
 * Checks how a declared endpoint describes itself, without sending any request. Declare takes a
 * service method, and the description follows from the method's parameter and result types, the
 * HTTP method and the traits. Describe fills an Operation for one such combination; the first test
 * compares its parameters, body types and answers with a table, and the second looks inside the
 * shapes of the answers and parameters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/endpoint/endpoint.hpp"
#include "app/models/myBotModel/my_bot_command.hpp"

namespace {

using zv::json::Shape;

// A record of plain values with one required and one optional field, so it can be read from a
// query as well as from a body.
struct Pick {
    int64_t Id = 0;
    std::string Note;

    static const zv::http::Schema<Pick>& Schema() {
        using zv::http::Field;
        // Built once, on the first call, and kept for the life of the program, so the returned
        // reference stays valid.
        static const zv::http::Schema<Pick> schema{
            "Pick", {Field("id", &Pick::Id).Required("ID不能为空"), Field("note", &Pick::Note)}};
        return schema;
    }
};

// The file field is what matters: it narrows the accepted body to multipart/form-data, where a
// record of plain values also allows JSON.
struct Upload {
    std::string Business;
    zv::http::UploadedFile Image;

    static const zv::http::Schema<Upload>& Schema() {
        using zv::http::Field;
        static const zv::http::Schema<Upload> schema{
            "Upload", {Field("business", &Upload::Business), Field("image", &Upload::Image)}};
        return schema;
    }
};

// Each method stands for a combination of parameter and result type. The tests here never run a
// handler, so the returned values have no effect; changing a signature, however, changes the
// expected description.
struct DescribedService {
    zv::Result<myBotModel::MyBotCommand> Get(const Pick&) const {
        return myBotModel::MyBotCommand{};
    }
    zv::Status Remove(const Pick&) const { return std::nullopt; }
    response::Reply<std::string> Progress() const { return {"x"}; }
    response::Outcome<std::string> SignIn(const Pick&) const { return std::string("t"); }
    zv::Result<std::string> Call(const Pick&) const { return std::string("w"); }
    std::vector<myBotModel::MyBotCommand> List(contextValues::AdminID) const { return {}; }
    zv::Result<std::string> Store(const Upload&) const { return std::string("s"); }
};
// Lives at namespace scope and so outlasts the endpoints declared on it inside the tests.
const DescribedService kDescribed;

zv::http::Operation Describe(const zv::http::Endpoint& e, std::string method) {
    zv::http::Operation op;
    // The method has to be set before describe runs, because the outcome depends on it: Remove
    // lists an urlencoded body under POST but not under DELETE.
    op.method = std::move(method);
    op.path = "/x";
    e.describe(op);
    return op;
}

// The statuses and names of the answers, in order: "200", "200 ValidationFailure", ...
std::vector<std::string> Answers(const zv::http::Operation& op) {
    std::vector<std::string> out;
    for (const auto& a : op.answers) {
        // A named shape gives "200 ValidationFailure application/json"; one without a name gives
        // "200 application/json", with a single space.
        out.push_back(a.status + (a.shape.name.empty() ? "" : " " + a.shape.name) + " " +
                      a.contentType);
    }
    return out;
}

}  // namespace

TEST(EndpointDescribe, TellsWhereTheRecordIsReadAndWhatEachResultTypeMayAnswer) {
    using endpoint::Declare;
    using endpoint::Source;
    // Validation and business failures are also sent with status 200; the shape name is what tells
    // them apart from success in these lists.
    const std::string ok = "200 application/json";
    const std::string invalid = "200 ValidationFailure application/json";
    const std::string failed = "200 BusinessFailure application/json";
    struct Case {
        const char* what;
        zv::http::Endpoint endpoint;
        std::string method;
        std::vector<std::string> parameters;  // query parameters
        std::vector<std::string> bodyTypes;
        std::vector<std::string> answers;
    };
    // In these rows the validation answer goes with a record parameter, and the business failure
    // with a result type that can hold an error. Progress and List have neither, so success is
    // their only answer. Order matters in every list, as whole vectors are compared.
    const Case cases[] = {
        {"GET reads the query",
         Declare("m", kDescribed, &DescribedService::Get),
         "GET",
         {"id", "note"},
         {},
         {ok, invalid, failed}},
        {"POST reads JSON, urlencoded or multipart",
         Declare("m", kDescribed, &DescribedService::Remove),
         "POST",
         {},
         {"application/json", "application/x-www-form-urlencoded", "multipart/form-data"},
         {ok, invalid, failed}},
        {"DELETE reads no urlencoded body",
         Declare("m", kDescribed, &DescribedService::Remove),
         "DELETE",
         {},
         {"application/json", "multipart/form-data"},
         {ok, invalid, failed}},
        {"the JSON source reads JSON only",
         Declare("m", kDescribed, &DescribedService::Get, {.source = Source::JsonBody}),
         "POST",
         {},
         {"application/json"},
         {ok, invalid, failed}},
        {"a file field is read from multipart only",
         Declare("m", kDescribed, &DescribedService::Store),
         "POST",
         {},
         {"multipart/form-data"},
         {ok, invalid, failed}},
        {"no record, no failure",
         Declare("m", kDescribed, &DescribedService::Progress),
         "GET",
         {},
         {},
         {ok}},
        {"a refusal outside the envelope",
         Declare("m", kDescribed, &DescribedService::SignIn),
         "POST",
         {},
         {"application/json", "application/x-www-form-urlencoded", "multipart/form-data"},
         {ok, invalid, failed, "4XX text/plain"}},
        {"a route calling out may find the outgoing calls at their cap",
         Declare("m", kDescribed, &DescribedService::Call, {.callsOut = true}),
         "GET",
         {"id", "note"},
         {},
         {ok, invalid, failed, "503 text/plain"}},
        {"context values are no record",
         Declare("m", kDescribed, &DescribedService::List),
         "GET",
         {},
         {},
         {ok}},
    };
    for (const auto& k : cases) {
        const auto op = Describe(k.endpoint, k.method);
        std::vector<std::string> parameters;
        for (const auto& p : op.parameters) parameters.push_back(p.name);
        EXPECT_EQ(parameters, k.parameters) << k.what;
        std::vector<std::string> bodyTypes;
        for (const auto& b : op.bodies) {
            // Joins the content types of all bodies into one list, so the test doesn't depend on
            // how they are grouped into bodies.
            bodyTypes.insert(bodyTypes.end(), b.contentTypes.begin(), b.contentTypes.end());
        }
        EXPECT_EQ(bodyTypes, k.bodyTypes) << k.what;
        EXPECT_EQ(Answers(op), k.answers) << k.what;
    }
}

TEST(EndpointDescribe, TheSuccessEnvelopeCarriesTheRouteMessageAndTheResultsJsonForm) {
    const auto op =
        Describe(endpoint::Declare("获取成功", kDescribed, &DescribedService::Get), "GET");
    // Refers into op, which must stay alive while the envelope is read. The success answer comes
    // first, as the table in the test above shows.
    const Shape& envelope = op.answers.at(0).shape;
    // An ASSERT, because the lines below index up to the fourth property and would read past the
    // end of a shorter list.
    ASSERT_EQ(envelope.properties.size(), 4u);
    EXPECT_EQ(envelope.properties[0].key, "code");
    // A single listed integer fixes the code at 200, just as the single text below fixes the
    // message to the one given to Declare.
    EXPECT_EQ(envelope.properties[0].shape.integers, std::vector<int64_t>{200});
    EXPECT_EQ(envelope.properties[1].shape.name, "MyBotCommand");
    EXPECT_EQ(envelope.properties[2].shape.texts, std::vector<std::string>{"获取成功"});
    EXPECT_EQ(envelope.properties[3].key, "exec_time");
    // The required id may be neither absent nor 0; the note may be absent or null.
    const auto& id = op.parameters.at(0);
    EXPECT_TRUE(id.required);
    EXPECT_TRUE(id.shape.notZero);
    EXPECT_FALSE(op.parameters.at(1).required);
    EXPECT_TRUE(op.parameters.at(1).shape.nullable);

    // An operation that chooses its code and message leaves both open; a list is an array.
    const auto reply =
        Describe(endpoint::Declare("m", kDescribed, &DescribedService::Progress), "GET");
    EXPECT_TRUE(reply.answers.at(0).shape.properties[0].shape.integers.empty());
    EXPECT_TRUE(reply.answers.at(0).shape.properties[2].shape.texts.empty());
    const auto list = Describe(endpoint::Declare("m", kDescribed, &DescribedService::List), "GET");
    // The description is held in the named variable list for the sake of this reference; a
    // temporary would be gone by the next line.
    const Shape& data = list.answers.at(0).shape.properties[1].shape;
    EXPECT_EQ(data.kind, Shape::Kind::Array);
    EXPECT_EQ(data.items.at(0).name, "MyBotCommand");
    const auto removed =
        Describe(endpoint::Declare("m", kDescribed, &DescribedService::Remove), "POST");
    // A Status result carries no value on success, so data is described as null and not left out
    // of the envelope.
    EXPECT_EQ(removed.answers.at(0).shape.properties[1].shape.kind, Shape::Kind::Null);
}
