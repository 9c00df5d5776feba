/*
 * Compares the Shape a JSON form describes with the JSON the same form writes, so a change to one
 * without the other fails. Mismatch walks the shape and the parsed value side by side and returns
 * the first difference as a path with a reason, or an empty text. One test uses a form declared
 * here over Outer, the other a table-backed record with loadable children. Both parse into
 * ordered_json because the order of keys is part of the comparison.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/models/myBotModel/my_bot_command.hpp"
#include "platform/json/fields.hpp"

namespace {

using zv::json::Shape;

// Whether the value is one the shape allows, and where not, why.
std::string Mismatch(const Shape& s, const nlohmann::ordered_json& v, const std::string& at = "$") {
    // Null is settled before the switch, so the cases below deal with present values; that is why
    // the Null case there can report an error outright.
    if (v.is_null()) {
        return s.nullable || s.kind == Shape::Kind::Null || s.kind == Shape::Kind::Any
                   ? ""
                   : at + ": null";
    }
    switch (s.kind) {
        case Shape::Kind::Any:
            return "";
        case Shape::Kind::Null:
            return at + ": not null";
        case Shape::Kind::String:
        case Shape::Kind::File:
            return v.is_string() ? "" : at + ": not a text";
        case Shape::Kind::Integer:
            // Holds for signed and unsigned integers but not for a number parsed from a text such
            // as 3.0. Number, below, accepts both kinds.
            return v.is_number_integer() ? "" : at + ": not an integer";
        case Shape::Kind::Number:
            return v.is_number() ? "" : at + ": not a number";
        case Shape::Kind::Boolean:
            return v.is_boolean() ? "" : at + ": not a boolean";
        case Shape::Kind::Array:
            if (!v.is_array()) return at + ": not a list";
            for (size_t i = 0; i < v.size(); ++i) {
                // One item shape describes all elements. An empty list does not reach at(0), so a
                // shape without items throws only when there is something to check. The path grows
                // on the way down, as in "$.many[0].name".
                auto m = Mismatch(s.items.at(0), v[i], at + "[" + std::to_string(i) + "]");
                if (!m.empty()) return m;
            }
            return "";
        case Shape::Kind::Object: {
            if (!v.is_object()) return at + ": not an object";
            std::vector<std::string> keys;
            for (const auto& item : v.items()) keys.push_back(item.key());
            std::vector<std::string> described;
            for (const auto& p : s.properties) described.push_back(p.key);
            // Comparing the two vectors catches missing, extra and reordered keys at once. It must
            // precede the loop below: v is const, and operator[] on a const object requires the
            // key to exist.
            if (keys != described) return at + ": other keys";
            for (const auto& p : s.properties) {
                auto m = Mismatch(p.shape, v[p.key], at + "." + p.key);
                if (!m.empty()) return m;
            }
            return "";
        }
    }
    // Reached only if kind holds none of the listed values; it gives the function a result on that
    // path too.
    return "";
}

struct Inner {
    std::string Name;
};
// The argument only selects the overload, its value is not read. The form is a function-local
// static, so the returned reference stays valid after the call.
const zv::json::Fields<Inner>& JsonOf(const Inner&) {
    static const auto f = zv::json::Fields<Inner>().Field("name", &Inner::Name);
    return f;
}

// Has a member for each kind of entry the form below declares. Default-constructed, it leaves the
// optionals unset and the lists empty, which makes it the "empty" record of the test.
struct Outer {
    int64_t Count = 0;
    std::optional<int64_t> Maybe;
    double Ratio = 0;
    bool On = false;
    std::vector<std::string> Tags;
    Inner One;
    std::optional<Inner> Perhaps;
    std::vector<Inner> Many;
    std::vector<Inner> Few;  // null when empty
};
const zv::json::Fields<Outer>& JsonOf(const Outer&) {
    using zv::json::EmptyList;
    // The order of the calls is the order of the keys, and the test looks entries up by position:
    // "count" is 0, "kind" is 9 and "raw" is 10. Inserting an entry moves those indexes.
    static const auto f =
        zv::json::Fields<Outer>()
            .Field("count", &Outer::Count, "how many")
            .Field("maybe", &Outer::Maybe)
            .Field("ratio", &Outer::Ratio)
            .Field("on", &Outer::On)
            .Field("tags", &Outer::Tags)
            .Object("one", &Outer::One)
            .Optional("perhaps", &Outer::Perhaps)
            .List("many", &Outer::Many)
            .List("few", &Outer::Few, EmptyList::AsNull)
            .Constant("kind", "outer")
            .Add("raw", [](const Outer&, std::string& out) { out += "[1,\"a\"]"; });
    return f;
}

}  // namespace

TEST(FieldsShape, DescribesWhatTheFormWritesKeyByKeyWhetherListsAndOptionalsAreFilledOrNot) {
    Outer empty;
    Outer full;
    full.Count = 3;
    full.Maybe = 4;
    full.Ratio = 0.5;
    full.On = true;
    full.Tags = {"a", "b"};
    full.One.Name = "x";
    full.Perhaps = Inner{"y"};
    full.Many = {Inner{"m"}};
    full.Few = {Inner{"f"}};
    // Described from the type alone, without a record, so this one shape has to fit both:
    // "perhaps" is null in the first record and an object in the second.
    const Shape shape = zv::json::DescribeRecord<Outer>();
    for (const Outer* r : {&empty, &full}) {
        const auto written = nlohmann::ordered_json::parse(JsonOf(*r).Text(*r));
        EXPECT_EQ(Mismatch(shape, written), "") << written.dump();
    }
    EXPECT_EQ(shape.name, "Outer");
    EXPECT_EQ(shape.properties.at(0).shape.description, "how many");
    EXPECT_EQ(shape.properties.at(9).shape.texts, std::vector<std::string>{"outer"});
    EXPECT_EQ(shape.properties.at(10).shape.kind, Shape::Kind::Any);  // written by hand
    // A value of another type is told apart: the check above can fail.
    auto wrong = nlohmann::ordered_json::parse(JsonOf(full).Text(full));
    // The text "3" replaces the number 3 under the same key, so the keys still match and the
    // difference is found in the value.
    wrong["count"] = "3";
    EXPECT_NE(Mismatch(shape, wrong), "");
}

TEST(FieldsShape, TableFormsDescribeTheirColumnsChildrenAndViews) {
    myBotModel::MyBotCommand command;
    command.Id = 7;
    const Shape shape = zv::json::DescribeRecord<myBotModel::MyBotCommand>();
    EXPECT_EQ(shape.name, "MyBotCommand");
    // The unloaded pass must come first, since the same command is reused. The second pass adds
    // one default button, so the shape of a child is compared as well as the absent list.
    for (bool loaded : {false, true}) {
        if (loaded) command.Buttons = std::vector<myBotModel::MyBotCommandButton>(1);
        const auto written =
            nlohmann::ordered_json::parse(myBotModel::MyBotCommandTable().JsonText(command));
        EXPECT_EQ(Mismatch(shape, written), "") << written.dump();
    }
    // A column's comment is its description; a view keeps only its keys and takes its name.
    EXPECT_EQ(shape.properties.at(1).key, "command");
    EXPECT_EQ(shape.properties.at(1).shape.description, "指令");
    const auto view =
        myBotModel::MyBotCommandTable().JsonForm().Only({"id", "weight"}).Named("Brief");
    const Shape brief = view.Describe();
    EXPECT_EQ(brief.name, "Brief");
    // Stops the test on a wrong count, because the next line indexes the second entry.
    ASSERT_EQ(brief.properties.size(), 2u);
    EXPECT_EQ(brief.properties[1].key, "weight");
}
