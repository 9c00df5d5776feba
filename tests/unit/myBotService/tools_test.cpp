/*
 * Pins down how placeholder paths such as `{{.data.temp}}` are resolved against a JSON answer.
 * myReplaceAll returns the filled text together with an error for required paths it could not
 * find, while getSlice picks a list out of the answer by the same kind of path. The path walkers
 * and the index reader are also called directly, so a failing table case can be told apart from a
 * failing walk. Outputs are compared as whole strings, so a change in wording, spacing or number
 * format fails here. The diagnostics switch outlives a call, so the test that turns it off turns
 * it on again.
 */
#include "app/services/app/user/myBotService/tools.hpp"

#include <gtest/gtest.h>

#include "../support/captured_stdout.hpp"

#include "../support/quiet.hpp"
#include "platform/log/diagnostics.hpp"

using nlohmann::json;
using namespace user::myBotService;

namespace {

// Between head and tail stand the missing paths, bracketed and joined by a comma and a blank: x
// and y.z missing give "[x], [y.z]".
const std::string kErrHead = "<span style='color:red;'>返回格式中未包含这些字段：";
const std::string kErrTail = "</span><br><br>";

// The text left where a path did not resolve. The path goes in without its leading dot or question
// mark, so a missing `{{?.b}}` and a missing `{{.b}}` leave the same marker.
std::string Marker(const std::string& path) {
    return "[{{." + path + "}}字段不存在]";
}

using zvtest::Quiet;

}  // namespace

using MyReplaceAll = Quiet;

// A missing path leaves its marker in the text whether it is required or not. The error lists it
// too, unless the template as written holds the form `{{?.path}}` for exactly that path. So
// `{{.b}} {{?.b}}` gives no error, whereas `{{?a}}` lacks the dot and is still reported.
TEST_F(MyReplaceAll, FillsAndReportsRequiredMissingPaths) {
    struct Case {
        const char* name;
        std::string tmpl;
        // Parsed inside the loop, where malformed JSON would throw and end the test.
        const char* answer;
        std::string filled;
        std::string error;  // empty: no error
    };
    // Three rules are easy to break here. A null member counts as missing, yet a null inside a
    // list prints as `<nil>`. Numbers switch to an exponent between 999999 and 1000000, and again
    // between 0.0001 and 0.00001. The dot after the braces is dropped before a path is judged, so
    // a refused `{{.a b}}` comes out as `{{a b}}`, not as it was written.
    const Case cases[] = {
        {"nested number", "温度：{{.data.temp}}℃", R"({"data":{"temp":21.5}})", "温度：21.5℃", ""},
        {"one present one missing", "{{.a}}{{.b}}", R"({"a":1})", "1" + Marker("b"),
         kErrHead + "[b]" + kErrTail},
        {"optional missing", "{{?.b}}", R"({"a":1})", Marker("b"), ""},
        {"optional form exempts the required one", "{{.b}} {{?.b}}", "{}",
         Marker("b") + " " + Marker("b"), ""},
        {"list index", "{{.list.1}}", R"({"list":["x","y"]})", "y", ""},
        {"list index out of range", "{{.list.2}}", R"({"list":["x","y"]})", Marker("list.2"),
         kErrHead + "[list.2]" + kErrTail},
        {"index with trailing letters", "{{.list.1abc}}", R"({"list":["x","y"]})", "y", ""},
        {"negative index", "{{.list.-1}}", R"({"list":["x"]})", "{{list.-1}}", ""},
        {"null member is missing", "{{.a}}", R"({"a":null})", Marker("a"),
         kErrHead + "[a]" + kErrTail},
        {"null inside list prints", "{{.a}}", R"({"a":[null,1]})", "[<nil> 1]", ""},
        {"object prints as map in name order", "{{.o}}", R"({"o":{"b":"x","a":[1,2]}})",
         "map[a:[1 2] b:x]", ""},
        {"whole list", "{{.l}}", R"({"l":["a b",true]})", "[a b true]", ""},
        {"large integer", "{{.n}} {{.m}}", R"({"n":1000000,"m":999999})", "1e+06 999999", ""},
        {"date-like integer", "{{.d}}", R"({"d":20210101})", "2.0210101e+07", ""},
        {"small fraction", "{{.s}} {{.t}}", R"({"s":0.00001,"t":0.0001})", "1e-05 0.0001", ""},
        {"booleans", "{{.t}}/{{.f}}", R"({"t":true,"f":false})", "true/false", ""},
        {"repeated missing path listed per occurrence", "{{.x}}-{{.x}}", "{}",
         Marker("x") + "-" + Marker("x"), kErrHead + "[x], [x]" + kErrTail},
        {"several missing joined", "{{.x}}{{.y.z}}{{?.w}}", "{}",
         Marker("x") + Marker("y.z") + Marker("w"), kErrHead + "[x], [y.z]" + kErrTail},
        {"hyphen keeps normalised text", "{{.user-name}}", R"({"user-name":"n"})", "{{user-name}}",
         ""},
        {"blank keeps normalised text", "{{ .a }} {{.a b}}", R"({"a":1})", "{{ .a }} {{a b}}", ""},
        {"non-ASCII segment not replaced", "{{.名字}}", R"({"名字":"n"})", "{{名字}}", ""},
        {"placeholder without dot is filled too", "{{a}}", R"({"a":"v"})", "v", ""},
        {"empty segment from double dot", "{{.a..b}}", R"({"a":{"":{"b":7}}})", "7", ""},
        {"trailing dot gives empty member", "{{.a.}}", R"({"a":{"":"e"}})", "e", ""},
        {"scalar with segments left", "{{.a.b}}", R"({"a":"text"})", Marker("a.b"),
         kErrHead + "[a.b]" + kErrTail},
        {"member names are case-sensitive", "{{.A}}", R"({"a":1})", Marker("A"),
         kErrHead + "[A]" + kErrTail},
        {"text untouched", "no placeholders {{}} {x}", "{}", "no placeholders {{}} {x}", ""},
        {"triple braces", "{{{.a}}}", R"({"a":1})", "{1}", ""},
        {"optional question mark alone", "{{?a}}", R"({"a":2})", "2", ""},
        {"optional exemption uses unnormalised template", "{{?a}}", "{}", Marker("a"),
         kErrHead + "[a]" + kErrTail},
        {"exemption of a different path does not count", "{{?.a}}{{.ab}}", "{}",
         Marker("a") + Marker("ab"), kErrHead + "[ab]" + kErrTail},
        {"Zelvar already replaced by caller", "{{.data.list.0.title}}",
         R"({"data":{"list":[{"title":"t0"}]}})", "t0", ""},
        {"string value printed raw", "<b>{{.s}}</b>", R"({"s":"<i>\"q\"</i>"})",
         "<b><i>\"q\"</i></b>", ""},
    };
    for (const auto& c : cases) {
        auto [filled, err] = myReplaceAll(c.tmpl, json::parse(c.answer));
        EXPECT_EQ(filled, c.filled) << c.name;
        if (c.error.empty()) {
            // The streamed text is evaluated on failure alone, so error() is not asked of a result
            // that is ok.
            EXPECT_TRUE(err.ok()) << c.name << ": " << err.error().what();
        } else {
            // Has to be an ASSERT: the next line reads the error, which exists only when the call
            // failed. It also ends the whole test, so later cases do not run.
            ASSERT_FALSE(err.ok()) << c.name;
            EXPECT_EQ(err.error().what(), c.error) << c.name;
        }
    }
}

// The trace starts with the text after normalising, then lists the unresolved paths. Next comes
// one line per unresolved path, showing the optional form searched for and the untouched template
// it is searched in. The last line appears because a required path, a, is missing.
TEST(MyReplaceAllDiagnostics, PrintsTheLinesInOrder) {
    zv::log::SetDiagnostics(true);
    zvtest::CaptureStdout();
    auto [filled, err] = myReplaceAll("{{.a}}{{?.b}}", json::parse(R"({"c":1})"));
    std::string out = zvtest::CapturedStdout();
    EXPECT_FALSE(err.ok());
    EXPECT_EQ(out,
              "替换的串为51545315： {{a}}{{b}}\n"
              "解析失败的数组为 [a b]\n"
              "执行校验的字符串为： {{?.a}} 总字符串为： {{.a}}{{?.b}}\n"
              "执行校验的字符串为： {{?.b}} 总字符串为： {{.a}}{{?.b}}\n"
              "必需解析的值为 [a b]\n"
              "执行myReplaceAll有字段没有解析出来\n");

    // With no placeholder there is nothing to look up: the per-path lines and the closing failure
    // line drop out, and both lists print as [].
    zvtest::CaptureStdout();
    myReplaceAll("x", json::object());
    EXPECT_EQ(zvtest::CapturedStdout(),
              "替换的串为51545315： x\n解析失败的数组为 []\n必需解析的值为 []\n");

    // The template below has a missing required path, which would print several lines, so empty
    // output shows that the switch silences them.
    zv::log::SetDiagnostics(false);
    zvtest::CaptureStdout();
    myReplaceAll("{{.a}}", json::object());
    EXPECT_EQ(zvtest::CapturedStdout(), "");
    zv::log::SetDiagnostics(true);
}

// Braces are stripped from both ends whichever way they face, then a leading dot. In
// `{{..data.list..}}` a second dot remains and makes an empty first segment, so the list is not
// reached.
TEST(GetSlice, TrimsTheTemplateAndReturnsListElements) {
    // The members named "" and "?" give odd paths something to find. Their lists hold one element
    // and data.list holds three, so the count tells which member was reached.
    const json answer = json::parse(R"({
        "data": {"list": [{"t":1},{"t":2},{"t":3}], "text": "x", "empty": []},
        "items": "not a list",
        "top": [1, "a"],
        "": ["empty name"],
        "?": {"data": {"list": [9]}}
    })");
    // The same template finds one element in the answer above, where a member "?" exists; here
    // there is none, so the result is empty.
    EXPECT_TRUE(getSlice("{{?.data.list}}", json::parse(R"({"data":{"list":[1]}})")).empty());
    struct Case {
        const char* tmpl;
        size_t count;
    };
    const Case cases[] = {
        {"{{.data.list}}", 3},
        {"data.list", 3},
        {".data.list}}", 3},
        {"{{data.list}}", 3},
        {"{{.top}}", 2},
        {"{{.items}}", 0},
        {"{{.data.text}}", 0},
        {"{{.data.empty}}", 0},
        {"{{.missing}}", 0},
        {"{{?.data.list}}", 1},  // the optional mark stays in the path: member "?"
        {"", 1},                 // the member with the empty name
        {"{{.data}}", 0},        // an object is not a list
        {"{{.data.list.0}}", 0},
        {"{{..data.list..}}", 0},
        {"}}data.list{{", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getSlice(c.tmpl, answer).size(), c.count) << c.tmpl;
    }
    // Elements keep the order of the list and are reached by dereferencing: position 2 is the
    // third object, whose t is 3.
    auto list = getSlice("{{.data.list}}", answer);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ((*list[2])["t"], 3);
    EXPECT_TRUE(getSlice("{{.x}}", json::object()).empty());
}

TEST(GetFieldValue, Walks) {
    const json v = json::parse(R"({"a":{"b":[10,{"c":null}]},"s":"t"})");
    using S = std::vector<std::string>;
    // An empty path returns the address of the start itself. The result points into the document
    // rather than to a copy, so the document must outlive it.
    EXPECT_EQ(getFieldValue(v, S{}), &v);
    EXPECT_EQ(*getFieldValue(v, S{"a", "b", "0"}), 10);
    // A null that is present comes back as a pointer to a null value, unlike a path that leads
    // nowhere, which gives nullptr. Callers that treat both as missing, as myReplaceAll does, have
    // to check for both.
    EXPECT_TRUE(getFieldValue(v, S{"a", "b", "1", "c"})->is_null());
    // Three ways to fail: an index past the end of a two-element list, a segment that is no number
    // on a list, and a segment left over once a string is reached.
    EXPECT_EQ(getFieldValue(v, S{"a", "b", "2"}), nullptr);
    EXPECT_EQ(getFieldValue(v, S{"a", "b", "x"}), nullptr);
    EXPECT_EQ(getFieldValue(v, S{"s", "0"}), nullptr);
    EXPECT_TRUE(getFieldValue(v, S{"a"})->is_object());
    // A list at the start is walked by index.
    const json list = json::parse("[5,6]");
    EXPECT_EQ(*getFieldValue(list, S{"1"}), 6);
    // The slice walk needs an object to start from.
    EXPECT_EQ(getFieldValueSlice(list, S{"1"}), nullptr);
    // With no segments the start is returned as it is, even though it is a list.
    EXPECT_EQ(getFieldValueSlice(list, S{}), &list);
    EXPECT_EQ(*getFieldValueSlice(v, S{"a", "b", "0"}), 10);
}

// Takes an optional sign and the digits after it and ignores what follows, so "2abc" is 2. The
// value -1 means both "no number" and a written "-1"; a caller can only treat it as no index.
TEST(GetIndex, ReadsLeadingDecimal) {
    struct Case {
        const char* segment;
        int64_t index;
    };
    // The last entry has twenty digits, more than int64_t can hold, and must give -1 instead of a
    // wrapped or clamped index that could hit an element.
    const Case cases[] = {
        {"0", 0},
        {"12", 12},
        {"2abc", 2},
        {"+3", 3},
        {"-1", -1},
        {"-0", 0},
        {"abc", -1},
        {"", -1},
        {"+", -1},
        {"-x", -1},
        {" 1", -1},
        {"007", 7},
        {"99999999999999999999", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(getIndex(c.segment), c.index) << c.segment;
}
