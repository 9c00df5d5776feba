#include "platform/json/selection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zv::json::Selection;

Selection Everything() {
    Selection s;
    s.Add({}, Selection::End::Whole);
    return s;
}

// "a.b.2" as steps; "*" stands for any name or position.
std::vector<Selection::Step> Path(const std::string& dotted) {
    std::vector<Selection::Step> steps;
    size_t start = 0;
    for (;;) {
        const size_t dot = dotted.find('.', start);
        std::string part = dotted.substr(start, dot - start);
        Selection::Step step{part, -1, part == "*"};
        if (!part.empty() && part.find_first_not_of("0123456789") == std::string::npos)
            step.index = std::stoll(part);
        steps.push_back(step);
        if (dot == std::string::npos) return steps;
        start = dot + 1;
    }
}

Selection Of(const std::vector<std::pair<std::string, Selection::End>>& paths) {
    Selection s;
    for (const auto& [path, end] : paths) s.Add(Path(path), end);
    return s;
}

// Whatever the text, the selected parse of the whole document agrees with the full parse: the
// same document (number kinds included), or the same reason.
TEST(JsonSelection, TakesAndRefusesExactlyWhatTheFullParseDoes) {
    const std::string texts[] = {
        R"({"a":1,"b":-2,"c":1.5,"d":"x","e":true,"f":null,"g":[],"h":{}})",
        R"({"n":[0,1,-1,0.0,-0.0,1e2,1E+2,1e-400,9223372036854775807,9223372036854775808]})",
        // the one spelling whose kind differs (a signed zero against an unsigned one): it reads
        // and prints the same
        R"({"z":-0})",
        R"({"big":18446744073709551615,"bigger":18446744073709551616,"neg":-9223372036854775809})",
        R"({"over":1e400})",
        R"({"s":"\u0000\u00e9\ud83d\ude00\/\b\f\n\r\t\"\\"})",
        R"({"lone":"\ud800"})",
        R"({"lone":"\udc00"})",
        R"({"bad":"\x"})",
        "{\"ctl\":\"a\x01\"}",
        "{\"del\":\"a\x7f\"}",
        "{\"utf8\":\"\xff\"}",
        "{\"utf8\":\"\xed\xa0\x80\"}",
        "\xef\xbb\xbf{\"bom\":1}",
        R"({"dup":1,"dup":2})",
        R"([1,2,3])",
        R"("text")",
        "3",
        "null",
        " \t\r\n{} \n",
        "",
        "   ",
        "{",
        R"({"a":1,})",
        R"([1,2,])",
        R"({"a":01})",
        R"({"a":1.})",
        R"({"a":.5})",
        R"({"a":+1})",
        R"({"a":tru})",
        R"({"a":NaN})",
        R"({'a':1})",
        "{} {}",
        "{}x",
        std::string("{\"a\":1}\0", 8),
        std::string(512, '[') + std::string(512, ']'),
        "[" + std::string(512, '[') + std::string(512, ']') + "]",
    };
    for (const auto& text : texts) {
        auto full = zv::json::Parse(text);
        auto selected = zv::json::ParseSelected(text, Everything());
        ASSERT_EQ(full.ok(), selected.ok()) << text;
        if (full.ok()) {
            EXPECT_EQ(full.value().dump(), selected.value().dump()) << text;
            EXPECT_EQ(full.value().type(), selected.value().type()) << text;
            if (full.value().contains("n")) {
                for (size_t i = 0; i < full.value()["n"].size(); ++i) {
                    EXPECT_EQ(full.value()["n"][i].type(), selected.value()["n"][i].type())
                        << text << " #" << i;
                }
            }
        } else {
            EXPECT_EQ(full.error().what(), selected.error().what()) << text;
        }
    }
}

TEST(JsonSelection, BuildsOnlyTheSelectedParts) {
    const std::string text =
        R"({"data":{"title":"t","list":[{"name":"a","v":1},{"name":"b","v":2},{"name":"c","v":3}],)"
        R"("nums":[10,11,12,13,14],"deep":{"x":{"y":[1,2]}},"skip":{"z":1}},"other":[1,2]})";
    const struct {
        std::vector<std::pair<std::string, Selection::End>> paths;
        std::string expected;
    } cases[] = {
        {{{"data.title", Selection::End::Whole}}, R"({"data":{"title":"t"}})"},
        // a position keeps the list up to it; later positions are cut, earlier ones are null
        {{{"data.nums.2", Selection::End::Whole}}, R"({"data":{"nums":[null,null,12]}})"},
        // past the end: the list stays as short as it is
        {{{"data.nums.9", Selection::End::Whole}},
         R"({"data":{"nums":[null,null,null,null,null]}})"},
        // a counted list keeps its length; every position through a wildcard
        {{{"data.list", Selection::End::Shape}}, R"({"data":{"list":[null,null,null]}})"},
        {{{"data.list", Selection::End::Shape}, {"data.list.*.name", Selection::End::Whole}},
         R"({"data":{"list":[{"name":"a"},{"name":"b"},{"name":"c"}]}})"},
        // a whole value is whole below it, whatever else is selected there
        {{{"data.deep", Selection::End::Whole}, {"data.deep.x.y.0", Selection::End::Whole}},
         R"({"data":{"deep":{"x":{"y":[1,2]}}}})"},
        // a name on a list and a position on an object find nothing
        {{{"data.title.0", Selection::End::Whole}, {"data.skip.0", Selection::End::Whole}},
         R"({"data":{"skip":{},"title":"t"}})"},
        // no position is selected in a list reached by a name: nothing of it is kept
        {{{"*.title", Selection::End::Whole}}, R"({"data":{"title":"t"},"other":[]})"},
        {{}, "{}"},
    };
    for (const auto& c : cases) {
        auto parsed = zv::json::ParseSelected(text, Of(c.paths));
        ASSERT_TRUE(parsed.ok()) << parsed.error().what();
        EXPECT_EQ(parsed.value().dump(), c.expected) << c.paths.size();
    }
}

TEST(JsonSelection, AVeryLongListIsCheckedWholeButBuiltOnlyWhereSelected) {
    std::string text = R"({"t":"x","list":[)";
    for (int i = 0; i < 2'000'000; ++i) text += (i ? ",7" : "7");
    text += "]}";
    auto parsed = zv::json::ParseSelected(text, Of({{"t", Selection::End::Whole}}));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value().dump(), R"({"t":"x"})");

    text.insert(text.size() - 2, ",x");  // one bad value at the very end
    auto bad = zv::json::ParseSelected(text, Of({{"t", Selection::End::Whole}}));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().what(), zv::json::Parse(text).error().what());
}

}  // namespace
