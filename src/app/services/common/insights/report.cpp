/*
 * Builds the usage report from Redis in a single pass. Report queues five reads for each kept day,
 * sends them as one pipeline, then folds the replies into per-day figures, texts merged over the
 * days, and use counts by id. Replies are taken by position alone, so the order of the queued
 * reads and the order of the fold must change together. Pairs walks the flat lists Redis returns,
 * and Uses joins the summed counts to the names the caller passed in. The JsonOf overloads
 * describe how the result is written as JSON.
 */
#include "app/services/common/insights/report.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "app/services/common/insights/keys.hpp"
#include "app/services/common/insights/text.hpp"

namespace insights {
namespace {

using zv::redis::Value;
using Command = std::vector<std::string>;

// Counts, scores and ids arrive as text. Text that starts with no number, or a number out of
// range, gives 0 instead of an exception; parsing stops at the first character that doesn't fit,
// so "12.5" gives 12.
int64_t Number(const std::string& text) {
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

// A field, value list (HGETALL, or ZRANGE ... WITHSCORES) as pairs.
template <class Each>
void Pairs(const Value& list, Each each) {
    // A reply of another kind adds nothing and is not an error.
    if (list.kind != Value::Kind::Array) return;
    // The bound i + 1 keeps the value's index inside the list, so a last field without a value is
    // skipped.
    for (size_t i = 0; i + 1 < list.elements.size(); i += 2)
        each(list.elements[i].text, Number(list.elements[i + 1].text));
}

// One row for each id that was counted, so a name nobody used gets no row. An id absent from
// `named` keeps its count, with an empty Command and Exists false.
std::vector<Use> Uses(const std::map<int64_t, int64_t>& counts, const std::vector<Named>& named) {
    std::unordered_map<int64_t, const Named*> byId;
    // The map points into `named`, which must outlive it; when an id occurs twice, the later entry
    // wins.
    for (const Named& n : named) byId[n.Id] = &n;
    std::vector<Use> uses;
    for (const auto& [id, count] : counts) {
        Use use;
        use.Id = id;
        use.Count = count;
        if (auto it = byId.find(id); it != byId.end()) {
            use.Command = it->second->Command;
            use.Exists = true;
        }
        uses.push_back(std::move(use));
    }
    // The rows come in ascending id order from the map, and the stable sort keeps that for equal
    // counts: ids 3 and 8, both used 5 times, stay 3 then 8.
    std::stable_sort(uses.begin(), uses.end(),
                     [](const Use& a, const Use& b) { return a.Count > b.Count; });
    return uses;
}

}  // namespace

zv::Result<InsightsReport> Report(const std::vector<Named>& commands,
                                  const std::vector<Named>& apis, int64_t nowMs,
                                  zv::redis::Client& redis) {
    const std::vector<std::string> days = KeptDays(nowMs / 1000);
    // This order decides what parts[1] to parts[4] hold below; the totals come first, as parts[0].
    constexpr std::string_view kSets[] = {kUnanswered, kLastSeen, kCommands, kApis};
    std::vector<Command> reads;
    for (const std::string& day : days) {
        reads.push_back({"HGETALL", DayKey(day, kTotals)});
        for (std::string_view set : kSets)
            reads.push_back({"ZRANGE", DayKey(day, set), "0", "-1", "WITHSCORES"});
    }
    auto replies = redis.Pipeline(reads);
    // The pipeline as a whole can fail here, and a single reply can fail inside the loop; either
    // one ends the report, so partial sums are never returned.
    if (!replies) return replies.error();

    InsightsReport report;
    report.KeptDays = kKeptDays;
    report.TextCharacters = static_cast<int64_t>(kKeptCharacters);
    std::map<std::string, UnansweredText> texts;
    std::map<int64_t, int64_t> commandCounts, apiCounts;
    size_t next = 0;
    for (const std::string& day : days) {
        const Value* parts[5];
        for (const Value*& part : parts) {
            const auto& reply = replies.value()[next++];
            if (!reply) return reply.error();
            part = &reply.value();
        }
        DayFigures figures{.Day = day};
        Pairs(*parts[0], [&](const std::string& field, int64_t n) {
            // A field not named here, such as the recorder's "unlisted", is passed over, and a
            // missing one leaves its figure at 0.
            if (field == "messages") figures.Messages = n;
            if (field == "command") figures.Commands = n;
            if (field == "api") figures.Apis = n;
            if (field == "nothing") figures.Unanswered = n;
        });
        report.Days.push_back(std::move(figures));
        Pairs(*parts[1], [&](const std::string& text, int64_t n) {
            UnansweredText& entry = texts[text];
            entry.Text = text;
            // The same text on several days becomes one entry: 3 on one day and 2 on another give
            // 5.
            entry.Count += n;
        });
        Pairs(*parts[2], [&](const std::string& text, int64_t ms) {
            // Uses find and not [], so a text with a last-seen time but no count makes no entry.
            // The day's counts must therefore be folded before its times.
            if (auto it = texts.find(text); it != texts.end())
                it->second.LastSeen = std::max(it->second.LastSeen, ms);
        });
        Pairs(*parts[3], [&](const std::string& id, int64_t n) { commandCounts[Number(id)] += n; });
        Pairs(*parts[4], [&](const std::string& id, int64_t n) { apiCounts[Number(id)] += n; });
    }
    // Moving the entries out is fine because Text is a copy of the map's key and the map is not
    // read again.
    for (auto& [text, entry] : texts) report.Unanswered.push_back(std::move(entry));
    std::sort(report.Unanswered.begin(), report.Unanswered.end(),
              [](const UnansweredText& a, const UnansweredText& b) {
                  if (a.Count != b.Count) return a.Count > b.Count;
                  if (a.LastSeen != b.LastSeen) return a.LastSeen > b.LastSeen;
                  // Texts are unique here, so this last comparison makes the order the same on
                  // each run with the same data.
                  return a.Text < b.Text;
              });
    // Cut only after sorting, so what falls away is the least asked.
    if (report.Unanswered.size() > kUnansweredShown) report.Unanswered.resize(kUnansweredShown);
    report.Commands = Uses(commandCounts, commands);
    report.Apis = Uses(apiCounts, apis);
    return report;
}

// The field table is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const zv::json::Fields<DayFigures>& JsonOf(const DayFigures&) {
    using T = DayFigures;
    static const auto fields = zv::json::Fields<T>()
                                   .Field("day", &T::Day)
                                   .Field("messages", &T::Messages)
                                   .Field("commands", &T::Commands)
                                   .Field("apis", &T::Apis)
                                   .Field("unanswered", &T::Unanswered);
    return fields;
}

const zv::json::Fields<UnansweredText>& JsonOf(const UnansweredText&) {
    using T = UnansweredText;
    static const auto fields = zv::json::Fields<T>()
                                   .Field("text", &T::Text)
                                   .Field("count", &T::Count)
                                   .Field("last_seen", &T::LastSeen);
    return fields;
}

const zv::json::Fields<Use>& JsonOf(const Use&) {
    using T = Use;
    static const auto fields = zv::json::Fields<T>()
                                   .Field("id", &T::Id)
                                   .Field("command", &T::Command)
                                   .Field("exists", &T::Exists)
                                   .Field("count", &T::Count);
    return fields;
}

const zv::json::Fields<InsightsReport>& JsonOf(const InsightsReport&) {
    using T = InsightsReport;
    static const auto fields = zv::json::Fields<T>()
                                   .Field("enabled", &T::Enabled)
                                   .Field("kept_days", &T::KeptDays)
                                   .Field("text_characters", &T::TextCharacters)
                                   .List("days", &T::Days)
                                   .List("unanswered", &T::Unanswered)
                                   .List("commands", &T::Commands)
                                   .List("apis", &T::Apis);
    return fields;
}

}  // namespace insights
