// The remote answer's parse, three ways, on answers of 1 KB, 100 KB and 8 MB: the full
// nlohmann::json parse (the reference), simdjson's check with the whole document built, and
// with only one path built (what a reply's templates usually read). Prints milliseconds per
// parse and the speed-up over the reference.
//
//   cmake --build build --target bench_json_parsers && build/bench/bench_json_parsers
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/json/parse.hpp"
#include "platform/json/selection.hpp"

namespace {

using zv::json::Selection;

// {"data":{"title":"t","list":[…]}} growing to the size, with numbers or small objects.
std::string Answer(size_t bytes, bool objects) {
    std::string text = R"({"data":{"title":"t","list":[)";
    for (size_t i = 0; text.size() < bytes; ++i) {
        if (i > 0) text += ',';
        text += objects ? R"({"name":"item)" + std::to_string(i) + R"(","v":)" +
                              std::to_string(i % 100) + "}"
                        : std::to_string(i % 100);
    }
    return text + "]}}";
}

template <class F>
double MsPerRun(F run, int runs) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           runs;
}

}  // namespace

int main() {
    Selection whole, title;
    whole.Add({}, Selection::End::Whole);
    const Selection::Step path[] = {{"data", -1, false}, {"title", -1, false}};
    title.Add(path, Selection::End::Whole);

    const struct {
        const char* name;
        std::string text;
        int runs;
    } cases[] = {
        {"1 KB, objects", Answer(1000, true), 20000},
        {"100 KB, objects", Answer(100 << 10, true), 200},
        {"8 MB, numbers", Answer(8 << 20, false), 3},
        {"8 MB, objects", Answer(8 << 20, true), 3},
    };
    std::printf("%-16s %12s %22s %22s\n", "answer", "nlohmann ms", "simdjson, whole: ms x",
                "simdjson, one path: ms x");
    for (const auto& c : cases) {
        const double full = MsPerRun([&] { (void)zv::json::Parse(c.text); }, c.runs);
        const double all = MsPerRun([&] { (void)zv::json::ParseSelected(c.text, whole); }, c.runs);
        const double one = MsPerRun([&] { (void)zv::json::ParseSelected(c.text, title); }, c.runs);
        std::printf("%-16s %12.3f %14.3f %6.1fx %14.3f %6.1fx\n", c.name, full, all, full / all, one,
                    full / one);
    }
}
