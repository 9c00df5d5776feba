// URLs, request targets, static paths and byte ranges over arbitrary text. A canonical URL reads
// back as itself and its request form carries no byte a request line cannot; an accepted target
// is routed by a path; a cleaned static path never leaves its root and cleans to itself; a range
// holds at least one byte of the file, and a multipart answer has exactly the planned length.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/http/byte_ranges.hpp"
#include "platform/http/request_rules.hpp"
#include "platform/http/static_files.hpp"
#include "platform/log/diagnostics.hpp"
#include "platform/net/url.hpp"

namespace {

void CheckUrl(const std::string& input) {
    auto url = zv::net::ParseUrl(input);
    if (!url) {
        // A caller can count on this prefix in each parse error.
        FUZZ_CHECK(url.error().what().rfind("parse ", 0) == 0);
        return;
    }
    const std::string canonical = url.value().String();
    auto again = zv::net::ParseUrl(canonical);
    FUZZ_CHECK(again.ok() && again.value().String() == canonical);
    // Comparing the canonical texts alone would miss a first String() that altered the URL, so the
    // scheme and query are also held against the original parse.
    FUZZ_CHECK(again.value().scheme == url.value().scheme);
    FUZZ_CHECK(again.value().rawQuery == url.value().rawQuery);
    const std::string line = url.value().RequestForm();
    // Leaves visible ASCII, 0x21 to 0x7e, without '#': a space would split the request line and
    // '#' would start a fragment.
    for (unsigned char c : line) FUZZ_CHECK(c > 0x20 && c < 0x7f && c != '#');
    auto sent = zv::net::ParseUrl(line);
    FUZZ_CHECK(sent.ok() && !sent.value().hasFragment);
}

void CheckTarget(const std::string& input) {
    auto target = zv::http::ParseRequestTarget(input);
    if (!target) return;
    FUZZ_CHECK(!target->originForm.empty() && target->originForm.front() == '/');
    // Input that starts with a slash names no authority; any other accepted form must name one.
    FUZZ_CHECK(target->authority.empty() == (input.front() == '/'));
    FUZZ_CHECK(target->originForm.size() <= input.size());

    // The same host rule for the Host field and for an absolute target.
    if (!target->authority.empty()) {
        FUZZ_CHECK(zv::http::HostFieldsAcceptable({target->authority}, true));
    }
}

void CheckHeaderRules(const std::string& input) {
    std::vector<std::string_view> values;
    std::string_view rest = input;
    // Each line becomes one field value. "a\n\nb" gives "a", "" and "b"; a final line feed adds no
    // empty value, and empty input gives no values at all.
    while (!rest.empty()) {
        auto lf = rest.find('\n');
        values.push_back(rest.substr(0, lf));
        rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
    }
    const int status = zv::http::TransferEncodingStatus(values);
    FUZZ_CHECK(status == 0 || status == 400 || status == 501);
    FUZZ_CHECK(!values.empty() || status == 0);
    (void)zv::http::HostFieldsAcceptable(values, true);
    // Two or more Host values must be refused even when the flag is false.
    FUZZ_CHECK(values.size() <= 1 || !zv::http::HostFieldsAcceptable(values, false));
}

void CheckStaticPath(const std::string& input) {
    auto rel = zv::http::CleanRelativePath(input);
    if (!rel) {
        // Only a backslash or a NUL byte may cause a refusal. Dot segments such as ".." must be
        // resolved by the cleaning instead.
        FUZZ_CHECK(input.find('\\') != std::string::npos || input.find('\0') != std::string::npos);
        return;
    }
    // An empty result is allowed and stands for the root itself.
    FUZZ_CHECK(rel->empty() || (rel->front() != '/' && rel->back() != '/'));
    std::string_view rest = *rel;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view seg = rest.substr(0, slash);
        // An empty segment means a doubled slash was left in, as in "a//b"; a ".." left in could
        // climb out of the root.
        FUZZ_CHECK(!seg.empty() && seg != "." && seg != "..");
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    FUZZ_CHECK(zv::http::CleanRelativePath(*rel) == rel);
    // A leading slash must make no difference, since the result is relative either way.
    FUZZ_CHECK(zv::http::CleanRelativePath("/" + *rel) == rel);
}

void CheckRanges(const std::string& input) {
    // Size 0 can hold no range, as each needs a byte. The last size, 2 to the power 40, does not
    // fit in 32 bits and so shows up narrowed arithmetic.
    for (int64_t size : {int64_t{0}, int64_t{1}, int64_t{10}, int64_t{1000}, int64_t{1} << 40}) {
        auto ranges = zv::http::ParseRange(input, size);
        if (!ranges) continue;
        FUZZ_CHECK(input.rfind("bytes=", 0) == 0);
        int64_t sum = 0;
        for (const auto& r : *ranges) {
            // For size 10, a range starting at 7 may have a length of at most 3.
            FUZZ_CHECK(r.start >= 0 && r.length >= 1 && r.start + r.length <= size);
            sum += r.length;
        }
        // The body is built in memory below, so the huge size stops here, after its ranges have
        // been checked.
        if (ranges->empty() || size > 4096) continue;
        const std::string bytes(static_cast<size_t>(size), 'x');
        auto plan = zv::http::PlanMultipart(*ranges, size, "text/plain");
        FUZZ_CHECK(plan.heads.size() == ranges->size());
        // The length is the tail, the range bytes and one head per range. Overlapping ranges count
        // in full each time: 0-4 and 3-5 add 5 and 3 bytes.
        size_t expected = plan.tail.size() + static_cast<size_t>(sum);
        for (const auto& head : plan.heads) expected += head.size();
        FUZZ_CHECK(zv::http::MultipartBody(plan, bytes, *ranges).size() == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zv::log::SetDiagnostics(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckUrl(input);
    CheckTarget(input);
    CheckHeaderRules(input);
    CheckStaticPath(input);
    CheckRanges(input);
    (void)zv::net::QueryEscape(input);
    return 0;
}
