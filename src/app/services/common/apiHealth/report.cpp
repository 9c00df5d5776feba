/*
 * Reads the stored call figures of the given APIs back from Redis and shapes them into a report
 * with its JSON forms. The index is asked first for the buckets of the window; their hashes and
 * the failure lists are then fetched in batches. Replies are matched to APIs by position alone, so
 * the order in which commands are queued and the order in which replies are consumed must change
 * together. A failed round trip or a failed reply ends the report with that error instead of
 * giving partial figures.
 */
#include "app/services/common/apiHealth/report.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "app/services/common/apiHealth/figures.hpp"
#include "platform/json/parse.hpp"

namespace apiHealth {
namespace {

using zv::redis::Value;
using Command = std::vector<std::string>;

constexpr size_t kBatchCommands = 1000;

// Text that is not a number, or is too large for one, counts as 0.
int64_t Number(const std::string& text) {
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

// Gives the counter inside byKind that the field belongs to, so the caller can add to it directly;
// nullptr tells it to try the field as something else.
int64_t* KindSlot(FailuresByKind& byKind, std::string_view field) {
    if (field == KindField(FailureKind::Unreachable)) return &byKind.Unreachable;
    if (field == KindField(FailureKind::HttpError)) return &byKind.HttpError;
    if (field == KindField(FailureKind::NotJson)) return &byKind.NotJson;
    if (field == KindField(FailureKind::MissingField)) return &byKind.MissingField;
    return nullptr;
}

// Adds one bucket's hash (HGETALL's field, value list) to the API's figures.
void AddBucket(ApiFigures& api, int64_t start, const Value& hash, Histogram& allDurations) {
    // A bucket that expired after the index was read answers with an empty list and is passed
    // over.
    if (hash.kind != Value::Kind::Array || hash.elements.empty()) return;
    BucketFigures bucket;
    bucket.Start = start;
    Histogram durations;
    // Fields and values alternate, hence the step of two; the bound keeps a last field without a
    // value from being read past the end.
    for (size_t i = 0; i + 1 < hash.elements.size(); i += 2) {
        const std::string& field = hash.elements[i].text;
        const int64_t value = Number(hash.elements[i + 1].text);
        if (field == kCallsField) {
            bucket.Calls = value;
        } else if (field == kFailuresField) {
            bucket.Failures = value;
        } else if (int64_t* slot = KindSlot(api.ByKind, field)) {
            *slot += value;
        } else if (auto ms = DurationOfField(field)) {
            // Kept twice: the bucket's own histogram gives its percentiles, the shared one those
            // of the API. Percentiles of buckets cannot be averaged into one for the whole window,
            // but the counts behind them can be added.
            durations[*ms] += value;
            allDurations[*ms] += value;
        }
    }
    // A bucket without a call count stays out of the list and the call totals.
    if (bucket.Calls == 0) return;
    bucket.P50Ms = Percentile(durations, 0.5);
    bucket.P95Ms = Percentile(durations, 0.95);
    api.Calls += bucket.Calls;
    api.Failures += bucket.Failures;
    api.Buckets.push_back(bucket);
}

std::vector<RecentFailure> Failures(const Value& list) {
    std::vector<RecentFailure> out;
    for (const Value& item : list.elements) {
        auto parsed = zv::json::Parse(item.text);
        if (!parsed || !parsed.value().is_object()) continue;  // not ours: skipped
        const nlohmann::json& j = parsed.value();
        // A member the entry lacks takes the default given here.
        out.push_back({.At = j.value("at", int64_t{0}),
                       .Kind = j.value("kind", std::string()),
                       .Status = j.value("status", int64_t{0}),
                       .DurationMs = j.value("duration_ms", int64_t{0}),
                       .Text = j.value("text", std::string())});
    }
    return out;
}

// The commands in pipelined round trips of at most kBatchCommands, so that neither side holds
// the whole view's commands or replies at once.
zv::Result<std::vector<zv::Result<Value>>> Batched(zv::redis::Client& redis,
                                                   const std::vector<Command>& commands) {
    std::vector<zv::Result<Value>> replies;
    replies.reserve(commands.size());
    for (size_t from = 0; from < commands.size(); from += kBatchCommands) {
        // The last batch may be shorter: 2500 commands go out as 1000, 1000 and 500.
        const size_t to = std::min(commands.size(), from + kBatchCommands);
        auto batch =
            redis.Pipeline(std::vector<Command>(commands.begin() + from, commands.begin() + to));
        // Only a failed round trip ends the work here. An error answering a single command stays
        // in that command's own result, for the caller to check.
        if (!batch) return batch.error();
        // Appending batch after batch keeps reply i the answer to command i.
        for (auto& reply : batch.value()) replies.push_back(std::move(reply));
    }
    return replies;
}

}  // namespace

zv::Result<HealthReport> Report(const std::vector<ApiRef>& apis, int64_t nowMs,
                                zv::redis::Client& redis) {
    HealthReport report;
    report.BucketSeconds = kBucketMs / 1000;
    // The window ends where the running bucket ends, so that bucket is included though still
    // filling. With nowMs at 90100000 the bucket starts at 90000000, the window ends at 90300000
    // and begins 288 buckets earlier, at 3900000.
    report.To = BucketStart(nowMs) + kBucketMs;
    report.From = report.To - kBucketsShown * kBucketMs;

    // Which buckets of the window hold calls, oldest first.
    auto listed = redis.Command({"ZRANGEBYSCORE", BucketIndexKey(), std::to_string(report.From),
                                 "(" + std::to_string(report.To)});
    // The upper bound was sent with a round bracket, which excludes it: a bucket starting at the
    // window's end is not part of it.
    if (!listed) return listed.error();
    std::unordered_map<int64_t, std::vector<int64_t>> starts;
    // Creates an empty entry for each API asked for. Members of other APIs find no entry below and
    // are skipped, and an API without calls still gets its place in the report.
    for (const ApiRef& api : apis) starts[api.Id];
    // The sorted set answers by ascending score, so the starts of each API are collected oldest
    // first, which is the order its buckets have in the report.
    for (const Value& item : listed.value().elements) {
        auto member = ParseBucketIndexMember(item.text);
        if (!member) continue;
        if (auto it = starts.find(member->first); it != starts.end())
            it->second.push_back(member->second);
    }

    // Those buckets, then every API's failure list.
    std::vector<Command> reads;
    // With two buckets for the first API and one for the second, replies 0 and 1 are the first
    // one's hashes, 2 is the second one's, and 3 and 4 are the two failure lists.
    for (const ApiRef& api : apis) {
        for (int64_t start : starts[api.Id]) reads.push_back({"HGETALL", BucketKey(api.Id, start)});
    }
    for (const ApiRef& api : apis)
        reads.push_back({"LRANGE", FailuresKey(api.Id), "0", std::to_string(kRecentFailures - 1)});
    auto replies = Batched(redis, reads);
    if (!replies) return replies.error();

    // Runs on through both loops below without a reset; each loop must take exactly as many
    // replies as were queued for it.
    size_t next = 0;
    for (const ApiRef& ref : apis) {
        ApiFigures api;
        // Copies just the base part, the API's identity; the figures keep their initial values
        // until the buckets are added.
        static_cast<ApiRef&>(api) = ref;
        Histogram durations;
        for (int64_t start : starts[api.Id]) {
            const auto& hash = replies.value()[next++];
            if (!hash) return hash.error();
            AddBucket(api, start, hash.value(), durations);
        }
        // Taken once all buckets of the API are merged; without any recorded duration there is no
        // value.
        api.P50Ms = Percentile(durations, 0.5);
        api.P95Ms = Percentile(durations, 0.95);
        report.Apis.push_back(std::move(api));
    }
    // A second pass, because the failure lists were queued after all the hashes. The entries of
    // report.Apis are in the order of apis, as the replies are.
    for (ApiFigures& api : report.Apis) {
        const auto& list = replies.value()[next++];
        if (!list) return list.error();
        api.RecentFailures = Failures(list.value());
    }
    return report;
}

const zv::json::Fields<BucketFigures>& JsonOf(const BucketFigures&) {
    using T = BucketFigures;
    static const auto fields = zv::json::Fields<T>()
                                   .Field("start", &T::Start)
                                   .Field("calls", &T::Calls)
                                   .Field("failures", &T::Failures)
                                   .Field("p50_ms", &T::P50Ms)
                                   .Field("p95_ms", &T::P95Ms);
    return fields;
}

const zv::json::Fields<FailuresByKind>& JsonOf(const FailuresByKind&) {
    using T = FailuresByKind;
    // The member names come from KindName, so they are the same words as the kind in each recent
    // failure and a reader can match the two.
    static const auto fields =
        zv::json::Fields<T>()
            .Field(std::string(KindName(FailureKind::Unreachable)), &T::Unreachable)
            .Field(std::string(KindName(FailureKind::HttpError)), &T::HttpError)
            .Field(std::string(KindName(FailureKind::NotJson)), &T::NotJson)
            .Field(std::string(KindName(FailureKind::MissingField)), &T::MissingField);
    return fields;
}

const zv::json::Fields<RecentFailure>& JsonOf(const RecentFailure&) {
    using T = RecentFailure;
    static const auto fields = zv::json::Fields<T>()
                                   .Field("at", &T::At)
                                   .Field("kind", &T::Kind)
                                   .Field("status", &T::Status)
                                   .Field("duration_ms", &T::DurationMs)
                                   .Field("text", &T::Text);
    return fields;
}

const zv::json::Fields<ApiFigures>& JsonOf(const ApiFigures&) {
    using T = ApiFigures;
    // Holds the totals of the whole window beside the buckets they were added up from.
    static const auto fields = zv::json::Fields<T>()
                                   .Field("id", &T::Id)
                                   .Field("command", &T::Command)
                                   .Field("desc", &T::Desc)
                                   .Field("status", &T::Status)
                                   .Field("calls", &T::Calls)
                                   .Field("failures", &T::Failures)
                                   .Object("failures_by_kind", &T::ByKind)
                                   .Field("p50_ms", &T::P50Ms)
                                   .Field("p95_ms", &T::P95Ms)
                                   .List("buckets", &T::Buckets)
                                   .List("recent_failures", &T::RecentFailures);
    return fields;
}

const zv::json::Fields<HealthReport>& JsonOf(const HealthReport&) {
    using T = HealthReport;
    // The times are Unix milliseconds while the bucket length is in seconds; "to" is the first
    // moment after the window.
    static const auto fields = zv::json::Fields<T>()
                                   .Field("bucket_seconds", &T::BucketSeconds)
                                   .Field("from", &T::From)
                                   .Field("to", &T::To)
                                   .List("apis", &T::Apis);
    return fields;
}

}  // namespace apiHealth
