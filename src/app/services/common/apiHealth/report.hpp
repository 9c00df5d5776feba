#pragma once
// The last 24 hours of every custom API's calls, read back from Redis for the back office.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/json/fields.hpp"
#include "platform/redis/client.hpp"

namespace apiHealth {

struct ApiRef {
    int64_t Id = 0;
    std::string Command;
    std::string Desc;
    int64_t Status = 0;
};

struct BucketFigures {
    int64_t Start = 0;  // Unix ms
    int64_t Calls = 0;
    int64_t Failures = 0;
    std::optional<int64_t> P50Ms;
    std::optional<int64_t> P95Ms;
};

struct FailuresByKind {
    int64_t Unreachable = 0;
    int64_t HttpError = 0;
    int64_t NotJson = 0;
    int64_t MissingField = 0;
};

struct RecentFailure {
    int64_t At = 0;
    std::string Kind;
    int64_t Status = 0;
    int64_t DurationMs = 0;
    std::string Text;
};

struct ApiFigures : ApiRef {
    int64_t Calls = 0;
    int64_t Failures = 0;
    FailuresByKind ByKind;
    std::optional<int64_t> P50Ms;
    std::optional<int64_t> P95Ms;
    std::vector<BucketFigures> Buckets;         // only buckets that had calls, oldest first
    std::vector<RecentFailure> RecentFailures;  // newest first
};

struct HealthReport {
    int64_t BucketSeconds = 0;
    int64_t From = 0;  // start of the first bucket, Unix ms
    int64_t To = 0;    // end of the last
    std::vector<ApiFigures> Apis;
};

// Reads the index of buckets that hold calls, then only those buckets and each API's failure list,
// in pipelined batches: a few round trips, and commands in proportion to the calls made rather
// than to the APIs times the buckets of a day.
zv::Result<HealthReport> Report(const std::vector<ApiRef>& apis, int64_t nowMs,
                                zv::redis::Client& redis);

const zv::json::Fields<BucketFigures>& JsonOf(const BucketFigures&);
const zv::json::Fields<FailuresByKind>& JsonOf(const FailuresByKind&);
const zv::json::Fields<RecentFailure>& JsonOf(const RecentFailure&);
const zv::json::Fields<ApiFigures>& JsonOf(const ApiFigures&);
const zv::json::Fields<HealthReport>& JsonOf(const HealthReport&);

}  // namespace apiHealth
