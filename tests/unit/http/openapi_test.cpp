/*
 * Checks the OpenAPI document built from operations and the descriptions a router gives of its
 * routes. Shapes of answers become JSON schemas: unnamed ones are written in place, named records
 * move to the components and are referred to. Operations also carry security and a summary, which
 * is derived from the path if none is set. In the router, describing functions of routes and gates
 * edit each Operation in turn.
 */
#include "platform/http/openapi.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http/router.hpp"

using zv::http::Answer;
using zv::http::Operation;
using zv::json::Shape;
using Json = nlohmann::ordered_json;

namespace {

// The name decides how an object is written: with one it becomes a reference into the components,
// without one it is spelled out in place.
Shape Named(std::string name, std::vector<zv::json::Property> properties) {
    Shape s = Shape::Of(Shape::Kind::Object);
    s.name = std::move(name);
    s.properties = std::move(properties);
    return s;
}

// Title and version are fixed, so the documents of these tests differ only by their operations.
Json Document(std::vector<Operation> operations) {
    return zv::http::OpenApiDocument({.title = "t", .version = "1"}, operations);
}

// The schema of the one answer of GET /x.
Json AnswerSchema(const Shape& shape) {
    Operation op{.method = "GET", .path = "/x"};
    op.answers.push_back({"200", "application/json", shape, "d"});
    // The schema is returned as a copy, because the document it is read from is a temporary. On
    // this non-const document a missing key yields null instead of an exception, so a wrong path
    // shows up as a failed comparison.
    return Document(
        {op})["paths"]["/x"]["get"]["responses"]["200"]["content"]["application/json"]["schema"];
}

}  // namespace

TEST(OpenApiDocument, WritesEachShapeAsTheSchemaThatAllowsItsValues) {
    Shape text = Shape::Of(Shape::Kind::String);
    Shape required = text;
    // notZero is written differently for each type: a minimum length of 1 for a text, "not 0" for
    // an integer and the constant true for a boolean.
    required.notZero = true;
    Shape one = text;
    // One permitted value is written as const, several as enum.
    one.texts = {"ok"};
    Shape two = text;
    two.texts = {"a", "b"};
    Shape code = Shape::Of(Shape::Kind::Integer);
    code.integers = {200};
    Shape id = Shape::Of(Shape::Kind::Integer);
    id.notZero = true;
    Shape flag = Shape::Of(Shape::Kind::Boolean);
    flag.notZero = true;
    Shape open = Shape::Of(Shape::Kind::Object);
    // Accepting other keys leaves additionalProperties out of the schema. The false on property a
    // makes it optional, so there is no required list either.
    open.otherKeys = true;
    open.properties = {{"a", text, false}};
    struct Case {
        const char* what;
        Shape shape;
        Json schema;
    };
    // ordered_json compares keys in their order too, so each row lists them in the order the
    // document writes them.
    const Case cases[] = {
        {"any value", Shape{}, Json::object()},
        {"null", Shape::Of(Shape::Kind::Null), {{"type", "null"}}},
        {"a text", text, {{"type", "string"}}},
        {"a nullable text", Shape(text).Nullable(), {{"type", {"string", "null"}}}},
        {"a required text", required, {{"type", "string"}, {"minLength", 1}}},
        {"one text", one, {{"type", "string"}, {"const", "ok"}}},
        {"one of two texts", two, {{"type", "string"}, {"enum", {"a", "b"}}}},
        {"one integer", code, {{"type", "integer"}, {"const", 200}}},
        {"a required integer", id, {{"type", "integer"}, {"not", {{"const", 0}}}}},
        {"a required boolean", flag, {{"type", "boolean"}, {"const", true}}},
        {"a number with its note",
         Shape::Of(Shape::Kind::Number, "n"),
         {{"type", "number"}, {"description", "n"}}},
        {"a file",
         Shape::Of(Shape::Kind::File),
         {{"type", "string"}, {"contentMediaType", "application/octet-stream"}}},
        {"a list", Shape::ArrayOf(text), {{"type", "array"}, {"items", {{"type", "string"}}}}},
        {"a record in place, other keys accepted",
         open,
         {{"type", "object"}, {"properties", {{"a", {{"type", "string"}}}}}}},
        {"a named record", Named("R", {}), {{"$ref", "#/components/schemas/R"}}},
        {"a named record or null",
         Named("R", {}).Nullable(),
         {{"oneOf", {{{"$ref", "#/components/schemas/R"}}, {{"type", "null"}}}}}},
    };
    for (const auto& k : cases) EXPECT_EQ(AnswerSchema(k.shape), k.schema) << k.what;
}

TEST(OpenApiDocument, KeepsOneComponentPerRecordAndTellsApartTwoRecordsOfOneName) {
    // Leaving out the third member of a property makes it required, as the check of the required
    // list below relies on.
    const Shape a = Named("R", {{"a", Shape::Of(Shape::Kind::String)}});
    const Shape b = Named("R", {{"b", Shape::Of(Shape::Kind::Integer)}});
    Operation op{.method = "GET", .path = "/x"};
    // The third answer repeats the first record, which must reuse its component and not add
    // another.
    op.answers = {{"200", "application/json", a, "a"},
                  {"200", "application/json", b, "b"},
                  {"200", "application/json", a, "a again"}};
    const Json doc = Document({op});
    const Json& schemas = doc["components"]["schemas"];
    ASSERT_EQ(schemas.size(), 2u) << schemas.dump();
    EXPECT_EQ(schemas["R"]["properties"].begin().key(), "a");
    // The second record of the name gets a number appended. The one met first keeps the plain
    // name.
    EXPECT_EQ(schemas["R_2"]["properties"].begin().key(), "b");
    EXPECT_EQ(schemas["R"]["required"], Json({"a"}));
    EXPECT_EQ(schemas["R"]["additionalProperties"], false);
    // Answers of one status are alternatives, their descriptions joined.
    const Json& answer = doc["paths"]["/x"]["get"]["responses"]["200"];
    EXPECT_EQ(answer["description"], "a Or: b Or: a again");
    // The alternatives are not merged: three answers give three entries, though only two
    // components exist.
    EXPECT_EQ(answer["content"]["application/json"]["schema"]["anyOf"].size(), 3u);
}

TEST(OpenApiDocument, StatesTheSecurityOfEveryOperationAndSumsUpThoseWithoutSummary) {
    Operation open{.method = "GET", .path = "/zv/api/user/get_bot_profile"};
    Operation guarded{.method = "POST", .path = "/zv/api/admin/logout", .summary = "Log out"};
    // The entries are alternatives: either the bearer token or, by the empty entry, no
    // credentials.
    guarded.security = {{{.name = "token", .type = "http", .scheme = "bearer"}}, {}};
    const Json doc = Document({open, guarded});
    const Json& o = doc["paths"]["/zv/api/user/get_bot_profile"]["get"];
    // An operation without security states an empty list instead of leaving the key out.
    EXPECT_EQ(o["security"], Json::array());
    // Built from the last path segment, get_bot_profile, with spaces for underscores and a capital
    // first letter. The id below joins the method and the whole path with underscores.
    EXPECT_EQ(o["summary"], "Get bot profile");
    EXPECT_EQ(o["operationId"], "get_zv_api_user_get_bot_profile");
    const Json& g = doc["paths"]["/zv/api/admin/logout"]["post"];
    EXPECT_EQ(g["summary"], "Log out");
    EXPECT_EQ(g["security"], Json::parse(R"([{"token": []}, {}])"));
    EXPECT_EQ(doc["components"]["securitySchemes"]["token"],
              Json::parse(R"({"type": "http", "scheme": "bearer"})"));
}

TEST(RouterDescribe, AGateDescribesTheRoutesAddedAfterItInItsGroupAndTheGroupsBelow) {
    zv::http::Router router;
    auto mark = [](std::string what) {
        // Captures the text by value, since the function runs in Describe, long after the argument
        // of mark is gone.
        return [what](Operation& op) { op.description += what + ";"; };
    };
    auto noop = [](zv::http::Context& c) { c.Next(); };
    // Held by reference, so that the routes and gates below land in the router's own group and not
    // in a copy.
    auto& api = router.Group("/api");
    api.GET("/before", {noop, {}, mark("route")});
    // The position matters: /before is already registered and stays without the gate's text, while
    // /after and the subgroup get it.
    api.UseGate(zv::http::Gate{noop, mark("gate")});
    api.GET("/after", {noop, {}, mark("route")});
    api.Group("/sub").POST("/deep", {noop, {}});
    router.Group("/other").GET("/free", {noop, {}});
    api.UseGate(noop);  // a gate without a description adds none

    std::vector<std::string> seen;
    for (const auto& op : router.Describe())
        seen.push_back(op.method + " " + op.path + " " + op.description);
    // The route's own text comes before that of its gate. The last entry ends in a space because
    // /free has an empty description.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"GET /api/before route;", "GET /api/after route;gate;",
                                        "POST /api/sub/deep gate;", "GET /other/free "}));
}
