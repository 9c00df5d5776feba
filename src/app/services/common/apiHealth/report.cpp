#include "app/services/common/apiHealth/report.hpp"

#include <nlohmann/json.hpp>

#include "app/services/common/apiHealth/figures.hpp"
#include "platform/json/parse.hpp"

namespace apiHealth {
namespace {

using zv::redis::Value;

int64_t Number(const std::string& text) {
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

int64_t* KindSlot(FailuresByKind& byKind, std::string_view field) {
    if (field == KindField(FailureKind::Unreachable)) return &byKind.Unreachable;
    if (field == KindField(FailureKind::HttpError)) return &byKind.HttpError;
    if (field == KindField(FailureKind::NotJson)) return &byKind.NotJson;
    if (field == KindField(FailureKind::MissingField)) return &byKind.MissingField;
    return nullptr;
}

// Adds one bucket's hash (HGETALL's field, value list) to the API's figures.
void AddBucket(ApiFigures& api, int64_t start, const Value& hash, Histogram& allDurations) {
    if (hash.kind != Value::Kind::Array || hash.elements.empty()) return;
    BucketFigures bucket;
    bucket.Start = start;
    Histogram durations;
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
            durations[*ms] += value;
            allDurations[*ms] += value;
        }
    }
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
        out.push_back({.At = j.value("at", int64_t{0}),
                       .Kind = j.value("kind", std::string()),
                       .Status = j.value("status", int64_t{0}),
                       .DurationMs = j.value("duration_ms", int64_t{0}),
                       .Text = j.value("text", std::string())});
    }
    return out;
}

}  // namespace

zv::Result<HealthReport> Report(const std::vector<ApiRef>& apis, int64_t nowMs,
                                zv::redis::Client& redis) {
    HealthReport report;
    report.BucketSeconds = kBucketMs / 1000;
    report.To = BucketStart(nowMs) + kBucketMs;
    report.From = report.To - kBucketsShown * kBucketMs;

    std::vector<std::vector<std::string>> reads;
    for (const ApiRef& api : apis) {
        for (int b = 0; b < kBucketsShown; ++b)
            reads.push_back({"HGETALL", BucketKey(api.Id, report.From + b * kBucketMs)});
    }
    auto buckets = redis.Pipeline(reads);
    if (!buckets) return buckets.error();
    reads.clear();
    for (const ApiRef& api : apis)
        reads.push_back({"LRANGE", FailuresKey(api.Id), "0", std::to_string(kRecentFailures - 1)});
    auto failures = redis.Pipeline(reads);
    if (!failures) return failures.error();

    for (size_t a = 0; a < apis.size(); ++a) {
        ApiFigures api;
        static_cast<ApiRef&>(api) = apis[a];
        Histogram durations;
        for (int b = 0; b < kBucketsShown; ++b) {
            const auto& hash = buckets.value()[a * kBucketsShown + b];
            if (!hash) return hash.error();
            AddBucket(api, report.From + b * kBucketMs, hash.value(), durations);
        }
        api.P50Ms = Percentile(durations, 0.5);
        api.P95Ms = Percentile(durations, 0.95);
        const auto& list = failures.value()[a];
        if (!list) return list.error();
        api.RecentFailures = Failures(list.value());
        report.Apis.push_back(std::move(api));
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
    static const auto fields = zv::json::Fields<T>()
                                   .Field("bucket_seconds", &T::BucketSeconds)
                                   .Field("from", &T::From)
                                   .Field("to", &T::To)
                                   .List("apis", &T::Apis);
    return fields;
}

}  // namespace apiHealth
