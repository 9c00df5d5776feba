/*
 * Collects finished calls in memory and has a periodic writer turn them into Redis commands.
 * Record puts a call into the one queue of the process; the writer swaps the queue out, sums it up
 * and sends the commands in one pipeline. The mutex guards only the queue, so a caller of Record
 * waits for a push or a swap at most, never for the network.
 */
#include "app/services/common/apiHealth/recorder.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "global/application.hpp"
#include "platform/core/periodic.hpp"
#include "platform/redis/client.hpp"

namespace apiHealth {
namespace {

using Command = std::vector<std::string>;

constexpr size_t kMaxQueued = 20'000;
constexpr auto kWriteEvery = std::chrono::seconds(1);
constexpr auto kComplainEvery = std::chrono::minutes(1);

// Only for a call that failed: the failure kind is read without a check.
std::string FailureEntry(const Call& call) {
    nlohmann::json entry = {{"at", call.atMs},
                            {"kind", KindName(*call.failure)},
                            {"status", call.status},
                            {"duration_ms", call.durationMs},
                            {"text", call.text}};
    // The replace handler puts a substitute character for invalid UTF-8, where the default one
    // would throw.
    return entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The commands one batch of calls needs: increments summed per bucket and field, the buckets in
// the index, newest failures first in each list, and every key touched given its expiry again.
std::vector<Command> Commands(const std::vector<Call>& calls) {
    // Summing first saves commands: 200 calls of one API in the same bucket need one increment of
    // 200 for the call count. The batch must hold at least one call, since ZADD without a member
    // is an error; Write sees to that.
    std::map<std::string, std::map<std::string, int64_t>> increments;
    std::map<std::string, std::vector<std::string>> failures;
    std::map<std::string, int64_t> indexed;  // bucket member → its start
    int64_t newest = 0;
    for (const Call& call : calls) {
        const int64_t start = BucketStart(call.atMs);
        indexed[BucketIndexMember(call.apiId, start)] = start;
        newest = std::max(newest, start);
        auto& fields = increments[BucketKey(call.apiId, start)];
        fields[std::string(kCallsField)] += 1;
        fields[DurationField(call.durationMs)] += 1;
        // Successful calls add only to the call count and the durations.
        if (!call.failure) continue;
        fields[std::string(kFailuresField)] += 1;
        fields[KindField(*call.failure)] += 1;
        failures[FailuresKey(call.apiId)].push_back(FailureEntry(call));
    }
    const std::string expiry = std::to_string(kKeptSeconds);
    std::vector<Command> commands;
    for (const auto& [key, fields] : increments) {
        for (const auto& [field, by] : fields)
            commands.push_back({"HINCRBY", key, field, std::to_string(by)});
        commands.push_back({"EXPIRE", key, expiry});
    }
    Command index{"ZADD", BucketIndexKey()};
    for (const auto& [member, start] : indexed) {
        // ZADD takes the score before the member. Adding a bucket already in the index sets the
        // same score again, so repeated batches do no harm.
        index.push_back(std::to_string(start));
        index.push_back(member);
    }
    commands.push_back(std::move(index));
    // Members whose buckets have lapsed leave the index with them.
    commands.push_back({"ZREMRANGEBYSCORE", BucketIndexKey(), "-inf",
                        "(" + std::to_string(newest - kKeptSeconds * 1000)});
    commands.push_back({"EXPIRE", BucketIndexKey(), expiry});
    for (auto& [key, entries] : failures) {
        // LPUSH puts each entry in front of the one before, so entries given in queue order end up
        // with the latest queued first. The trim then keeps the first 20.
        Command push{"LPUSH", key};
        push.insert(push.end(), entries.begin(), entries.end());
        commands.push_back(std::move(push));
        commands.push_back({"LTRIM", key, "0", std::to_string(kRecentFailures - 1)});
        commands.push_back({"EXPIRE", key, expiry});
    }
    return commands;
}

class Recorder {
  public:
    void Add(Call call) {
        std::lock_guard lk(mu_);
        // When the queue is full the new call is dropped and those already waiting are kept.
        if (queued_.size() >= kMaxQueued) return;
        queued_.push_back(std::move(call));
    }

  private:
    void Write() {
        std::vector<Call> calls;
        {
            std::lock_guard lk(mu_);
            // Leaves an empty queue behind and ends the lock's scope before the commands are built
            // and sent.
            calls.swap(queued_);
        }
        if (calls.empty()) return;
        auto client = global::App().Redis.load();
        if (!client) return;
        auto sent = client->Pipeline(Commands(calls));
        if (sent) return;
        // Figures of a batch that did not reach Redis are lost; say so now and then, not per batch.
        const auto now = std::chrono::steady_clock::now();
        // Needs no lock, as only the writer's runs of Write touch lastComplaint_.
        if (now - lastComplaint_ < kComplainEvery) return;
        lastComplaint_ = now;
        global::Log().Error("接口健康数据写入Redis失败", {zv::log::Err(sent.error().what())});
    }

    std::mutex mu_;
    std::vector<Call> queued_;
    std::chrono::steady_clock::time_point lastComplaint_{};
    // Being the last member, it is also constructed last, so the mutex and queue exist before the
    // first run. A member declared below it would be destroyed while the writer could still use
    // it.
    zv::core::Periodic writer_{"zv-api-health", kWriteEvery,
                               [this] { Write(); }};  // last: stopped first
};

}  // namespace

void Record(Call call) {
    // The first call creates the recorder and with it the writer; initialisation of a local static
    // is thread-safe.
    static Recorder recorder;
    recorder.Add(std::move(call));
}

}  // namespace apiHealth
