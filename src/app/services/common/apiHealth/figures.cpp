/*
 * Defines how call figures are named and measured in Redis, so that the code that writes them and
 * the code that reads them agree. Durations are sorted into numbered bins when written and turned
 * back into a representative time when read, from which percentiles are taken. The bin limits,
 * field prefixes and key shapes are part of the stored data: changing one makes figures already in
 * Redis read wrongly or not at all.
 */
#include "app/services/common/apiHealth/figures.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "global/application.hpp"

namespace apiHealth {
namespace {

// Below kExact ms each millisecond is its own bin; above, bins grow by kGrowth.
constexpr int64_t kExact = 20;
constexpr double kGrowth = 1.05;

int64_t Bin(int64_t ms) {
    // Negative durations go into bin 0. For 100 ms the logarithm of 100/20 to base 1.05 is about
    // 32.99, so the bin is 20 + 32 = 52.
    if (ms < kExact) return ms < 0 ? 0 : ms;
    return kExact + static_cast<int64_t>(
                        std::floor(std::log(static_cast<double>(ms) / kExact) / std::log(kGrowth)));
}

// The middle of a bin, in ms.
int64_t BinMs(int64_t bin) {
    if (bin < kExact) return bin;
    // Adding half a step gives the geometric middle of the bin: bin 52 gives 20 * 1.05^32.5,
    // rounded to 98 ms.
    return std::llround(kExact * std::pow(kGrowth, static_cast<double>(bin - kExact) + 0.5));
}

}  // namespace

std::string_view KindName(FailureKind kind) {
    switch (kind) {
        case FailureKind::Unreachable:
            return "unreachable";
        case FailureKind::HttpError:
            return "http_error";
        case FailureKind::NotJson:
            return "not_json";
        case FailureKind::MissingField:
            return "missing_field";
    }
    // Reached only by a value outside the enumeration.
    return "unreachable";
}

std::string KindField(FailureKind kind) {
    return "f:" + std::string(KindName(kind));
}

std::string DurationField(int64_t ms) {
    return "d:" + std::to_string(Bin(ms));
}

std::optional<int64_t> DurationOfField(std::string_view field) {
    if (!field.starts_with("d:")) return std::nullopt;
    // Text behind the prefix that does not start with a number, or whose number is too large,
    // makes stoll throw; the field is then treated as not a duration.
    try {
        return BinMs(std::stoll(std::string(field.substr(2))));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<int64_t> Percentile(const Histogram& durations, double p) {
    int64_t total = 0;
    for (const auto& [ms, count] : durations) total += count;
    if (total <= 0) return std::nullopt;
    // The rank of the wanted call, counted from 1. With 2 calls at 10 ms and 3 at 20 ms, p = 0.5
    // gives rank 3; the running count is 2, then 5, so the answer is 20. The walk relies on the
    // map's ascending order.
    const auto rank = static_cast<int64_t>(std::ceil(p * static_cast<double>(total)));
    int64_t seen = 0;
    for (const auto& [ms, count] : durations) {
        seen += count;
        if (seen >= rank) return ms;
    }
    return durations.rbegin()->first;
}

// Under the program's name, not the instance's prefix: every instance adds to the same figures.
std::string HealthKey(int64_t apiId, const std::string& rest) {
    return global::App().Config.App.ProgramName + "_api_health:" + std::to_string(apiId) + ":" +
           rest;
}

std::string BucketKey(int64_t apiId, int64_t bucketStartMs) {
    return HealthKey(apiId, std::to_string(bucketStartMs));
}

std::string FailuresKey(int64_t apiId) {
    // Cannot clash with a bucket's key, whose last part is a number.
    return HealthKey(apiId, "failures");
}

std::string BucketIndexKey() {
    return global::App().Config.App.ProgramName + "_api_health:buckets";
}

std::string BucketIndexMember(int64_t apiId, int64_t bucketStartMs) {
    return std::to_string(apiId) + ":" + std::to_string(bucketStartMs);
}

std::optional<std::pair<int64_t, int64_t>> ParseBucketIndexMember(std::string_view member) {
    auto colon = member.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    int64_t api = 0, start = 0;
    // The number must fill its whole part: "7:900000" gives 7 and 900000, while "7:900000x", "7:"
    // and "7:1:2" are refused.
    auto whole = [](std::string_view text, int64_t& out) {
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size() && !text.empty();
    };
    if (!whole(member.substr(0, colon), api) || !whole(member.substr(colon + 1), start))
        return std::nullopt;
    return std::pair{api, start};
}

}  // namespace apiHealth
