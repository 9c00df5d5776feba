#pragma once
// The health figures of custom API calls, as every instance keeps them in Redis: one hash per API
// and 5-minute bucket (calls, failures, failures by kind, and a histogram of durations in bins
// about 5% wide, so percentiles merge across instances), and a short list of recent failures.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace apiHealth {

enum class FailureKind { Unreachable, HttpError, NotJson, MissingField };
inline constexpr FailureKind kFailureKinds[] = {FailureKind::Unreachable, FailureKind::HttpError,
                                                FailureKind::NotJson, FailureKind::MissingField};
std::string_view KindName(FailureKind kind);

inline constexpr int64_t kBucketMs = 300'000;
inline constexpr int kBucketsShown = 288;           // 24 hours
inline constexpr int64_t kKeptSeconds = 25 * 3600;  // a bucket outlives the window shown
inline constexpr int64_t kRecentFailures = 20;
inline constexpr size_t kFailureTextBytes = 300;

// One finished call of an API by the chat.
struct Call {
    int64_t apiId = 0;
    int64_t atMs = 0;  // Unix time the call started
    int64_t durationMs = 0;
    std::optional<FailureKind> failure;
    long status = 0;   // the remote's HTTP status; 0 when none came
    std::string text;  // the failure's reason, without the remote's answer
};

inline int64_t BucketStart(int64_t atMs) {
    return atMs - atMs % kBucketMs;
}

// Hash fields of a bucket.
inline constexpr std::string_view kCallsField = "calls";
inline constexpr std::string_view kFailuresField = "failures";
std::string KindField(FailureKind kind);  // "f:<kind>"
std::string DurationField(int64_t ms);    // "d:<bin>"
// The duration a "d:<bin>" field stands for; nullopt for any other field.
std::optional<int64_t> DurationOfField(std::string_view field);

// Durations in ms → count of calls; the value below which a share p of them fall.
using Histogram = std::map<int64_t, int64_t>;
std::optional<int64_t> Percentile(const Histogram& durations, double p);

std::string BucketKey(int64_t apiId, int64_t bucketStartMs);
std::string FailuresKey(int64_t apiId);

// A sorted set of the buckets that hold calls, scored by their start, so that a view reads only
// those instead of every bucket of every API. Members are "<api id>:<bucket start>".
std::string BucketIndexKey();
std::string BucketIndexMember(int64_t apiId, int64_t bucketStartMs);
// The API id and bucket start of a member; nullopt when it is not one.
std::optional<std::pair<int64_t, int64_t>> ParseBucketIndexMember(std::string_view member);

}  // namespace apiHealth
