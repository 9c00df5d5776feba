// Request binding over arbitrary bytes: the input as a JSON body, as a query string and as an
// urlencoded form body, bound into a record with a field of each kind and rules. A failure always
// says why; what binds writes back and binds again to the same record; a query and a form body
// of the same text bind alike; every pair a query string yields survives escaping.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "bootstraps/validator.hpp"
#include "fuzz_support.hpp"
#include "platform/http/binding.hpp"
#include "platform/http/context.hpp"
#include "platform/log/diagnostics.hpp"
#include "platform/net/url.hpp"

namespace {

using zv::http::Field;

struct Sample {
    std::string Name;
    int64_t Count = 0;
    bool Flag = false;
    double Ratio = 0;
    std::string Mobile;

    static const zv::http::Schema<Sample>& Schema() {
        static const zv::http::Schema<Sample> schema{
            "fuzz.Sample",
            {
                Field("name", &Sample::Name).Required("x"),
                Field("count", &Sample::Count),
                Field("flag", &Sample::Flag),
                Field("ratio", &Sample::Ratio),
                Field("mobile", &Sample::Mobile).Rule("mobile", "y"),
            }};
        return schema;
    }
};

// Doubles compare by their bits, so that NaN read from a form equals itself.
bool Same(const Sample& a, const Sample& b) {
    return a.Name == b.Name && a.Count == b.Count && a.Flag == b.Flag && a.Mobile == b.Mobile &&
           std::memcmp(&a.Ratio, &b.Ratio, sizeof a.Ratio) == 0;
}

zv::http::Context MakeContext(std::string method, std::string rawQuery, std::string body,
                              std::string contentType) {
    zv::http::Request req;
    req.method = std::move(method);
    req.path = "/";
    req.rawQuery = std::move(rawQuery);
    req.target = "/?" + req.rawQuery;
    req.body = std::move(body);
    if (!contentType.empty()) req.headers.Set("Content-Type", std::move(contentType));
    return zv::http::Context(std::move(req));
}

// A binding's failure is either a list of failing rules of the record's own fields, or a reason.
void CheckFailure(const zv::http::BindStatus& status) {
    if (!status) return;
    if (!status->IsValidation()) {
        FUZZ_CHECK(!status->text.empty());
        return;
    }
    FUZZ_CHECK(status->text.empty());
    for (const auto& f : status->failures) {
        FUZZ_CHECK(f.structName == "fuzz.Sample");
        FUZZ_CHECK((f.field == "name" && f.rule == "required") ||
                   (f.field == "mobile" && f.rule == "mobile"));
    }
}

bool Malformed(const zv::http::BindStatus& status) {
    return status && !status->IsValidation();
}

std::string FormText(const Sample& s) {
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "%.17g", s.Ratio);
    return "name=" + zv::net::QueryEscape(s.Name) + "&count=" + std::to_string(s.Count) +
           "&flag=" + (s.Flag ? "true" : "false") + "&ratio=" + zv::net::QueryEscape(ratio) +
           "&mobile=" + zv::net::QueryEscape(s.Mobile);
}

void CheckJson(const std::string& input) {
    Sample bound;
    auto c = MakeContext("POST", "", input, "application/json");
    auto status = zv::http::BindJSON(c, bound);
    CheckFailure(status);
    if (Malformed(status)) return;
    // Only a whole, valid document binds.
    FUZZ_CHECK(nlohmann::json::accept(input));
    if (!std::isfinite(bound.Ratio)) return;  // JSON has no such number
    nlohmann::json again = {{"name", bound.Name},
                            {"count", bound.Count},
                            {"flag", bound.Flag},
                            {"ratio", bound.Ratio},
                            {"mobile", bound.Mobile}};
    Sample reread;
    auto c2 = MakeContext("POST", "", again.dump(), "application/json");
    FUZZ_CHECK(!Malformed(zv::http::BindJSON(c2, reread)));
    FUZZ_CHECK(Same(bound, reread));
}

void CheckForm(const std::string& input) {
    Sample fromQuery, fromBody;
    auto get = MakeContext("GET", input, "", "");
    auto queryStatus = zv::http::BindForm(get, fromQuery);
    CheckFailure(queryStatus);
    auto post = MakeContext("POST", "", input, "application/x-www-form-urlencoded");
    auto bodyStatus = zv::http::BindForm(post, fromBody);
    CheckFailure(bodyStatus);
    FUZZ_CHECK(Malformed(queryStatus) == Malformed(bodyStatus));
    if (Malformed(queryStatus)) return;
    FUZZ_CHECK(Same(fromQuery, fromBody));

    Sample reread;
    auto c = MakeContext("POST", "", FormText(fromBody), "application/x-www-form-urlencoded");
    FUZZ_CHECK(!Malformed(zv::http::BindForm(c, reread)));
    FUZZ_CHECK(Same(fromBody, reread));
}

void CheckQueryAndEscapes(const std::string& input) {
    auto pairs = zv::http::ParseQuery(input);
    std::string again;
    for (const auto& [k, v] : pairs) {
        if (!again.empty()) again += '&';
        again += zv::net::QueryEscape(k) + "=" + zv::net::QueryEscape(v);
    }
    FUZZ_CHECK(zv::http::ParseQuery(again) == pairs);

    for (bool plusIsSpace : {false, true}) {
        std::string decoded, back;
        if (!zv::http::PercentDecode(input, decoded, plusIsSpace)) continue;
        FUZZ_CHECK(decoded.size() <= input.size());
        FUZZ_CHECK(zv::http::PercentDecode(zv::net::PathEscape(decoded, false), back, false));
        FUZZ_CHECK(back == decoded);
        FUZZ_CHECK(zv::http::PercentDecode(zv::net::QueryEscape(decoded), back, true));
        FUZZ_CHECK(back == decoded);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zv::log::SetDiagnostics(false);
    bootstraps::InitializeValidator();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckJson(input);
    CheckForm(input);
    CheckQueryAndEscapes(input);
    return 0;
}
