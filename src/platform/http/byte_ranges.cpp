/*
 * Turns a Range header into absolute start and length pairs and builds the text of the answers to
 * it. ParseRange clips the pairs to the size, so the later steps can use them without checking
 * again. PlanMultipart prepares the text around each range without touching the content, which
 * lets a caller add up the full length first; MultipartBody then joins that text with bytes held
 * in memory.
 */
#include "platform/http/byte_ranges.hpp"

#include <cstdio>
#include <random>

namespace zv::http {

std::optional<std::vector<ByteRange>> ParseRange(std::string_view header, int64_t size) {
    constexpr std::string_view prefix = "bytes=";
    if (header.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::vector<ByteRange> ranges;
    bool noOverlap = false;
    std::string_view rest = header.substr(prefix.size());
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string_view part = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (part.empty()) continue;
        auto dash = part.find('-');
        if (dash == std::string_view::npos) return std::nullopt;
        auto number = [](std::string_view t) -> int64_t {
            // Eighteen digits stay below 10^18, so v cannot overflow an int64_t. The result -1
            // stands for "not a number", which no accepted digit string can produce.
            if (t.empty() || t.size() > 18) return -1;
            int64_t v = 0;
            for (char ch : t) {
                if (ch < '0' || ch > '9') return -1;
                v = v * 10 + (ch - '0');
            }
            return v;
        };
        std::string_view a = part.substr(0, dash), b = part.substr(dash + 1);
        ByteRange r;
        if (a.empty()) {
            int64_t n = number(b);
            if (n < 0) return std::nullopt;
            // A suffix longer than the content means all of it: "-500" of 200 bytes gives {0,
            // 200}.
            if (n > size) n = size;
            if (n == 0) {  // a suffix of no bytes selects nothing, like a start past the end
                noOverlap = true;
                continue;
            }
            r = {size - n, n};
        } else {
            int64_t start = number(a);
            if (start < 0) return std::nullopt;
            if (start >= size) {
                noOverlap = true;
                continue;
            }
            // The end is inclusive, and an open or too large one is clipped. With size 10, "5-"
            // gives {5, 5} and "8-20" gives {8, 2}.
            int64_t end = size - 1;
            if (!b.empty()) {
                end = number(b);
                if (end < 0 || start > end) return std::nullopt;
                if (end >= size) end = size - 1;
            }
            r = {start, end - start + 1};
        }
        ranges.push_back(r);
    }
    // One usable range is enough: "bytes=0-1,50-" of 10 bytes gives {0, 2} alone. A header with no
    // range at all, such as "bytes=,", gives an empty list and not nullopt.
    if (noOverlap && ranges.empty()) return std::nullopt;
    return ranges;
}

std::string ContentRange(const ByteRange& r, int64_t size) {
    return "bytes " + std::to_string(r.start) + "-" + std::to_string(r.start + r.length - 1) + "/" +
           std::to_string(size);
}

MultipartPlan PlanMultipart(const std::vector<ByteRange>& ranges, int64_t size,
                            const std::string& contentType) {
    std::mt19937_64 rng(std::random_device{}());
    char boundary[40];
    std::snprintf(boundary, sizeof boundary, "%016llx%016llx",
                  static_cast<unsigned long long>(rng()), static_cast<unsigned long long>(rng()));
    MultipartPlan plan;
    plan.contentType = std::string("multipart/byteranges; boundary=") + boundary;
    for (const auto& r : ranges) {
        // Only the first delimiter lacks the leading line break, because the others must end the
        // bytes of the range before them.
        plan.heads.push_back((plan.heads.empty() ? "--" : "\r\n--") + std::string(boundary) +
                             "\r\nContent-Range: " + ContentRange(r, size) +
                             "\r\nContent-Type: " + contentType + "\r\n\r\n");
    }
    plan.tail = std::string("\r\n--") + boundary + "--\r\n";
    return plan;
}

std::string MultipartBody(const MultipartPlan& plan, const std::string& bytes,
                          const std::vector<ByteRange>& ranges) {
    std::string body;
    for (size_t i = 0; i < ranges.size(); ++i) {
        body += plan.heads[i];
        // The ranges must be the ones the plan was made from, as heads is indexed alongside them.
        // A start beyond bytes makes append throw.
        body.append(bytes, static_cast<size_t>(ranges[i].start),
                    static_cast<size_t>(ranges[i].length));
    }
    body += plan.tail;
    return body;
}

}  // namespace zv::http
