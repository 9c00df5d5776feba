#pragma once
// Where the figures of what users ask live in Redis: one set of keys per local day, each
// expiring on its own, so that every instance adds to the same figures and old days fall away.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace insights {

inline constexpr int kKeptDays = 30;
// Distinct texts (and command or API ids) a day lists; beyond, messages are still counted.
inline constexpr int64_t kListedPerDay = 1000;

// The parts of a day: its totals (a hash of messages and outcomes), and sorted sets of the
// texts that matched nothing by count and by last seen (Unix ms), commands and APIs by use.
inline constexpr std::string_view kTotals = "totals";
inline constexpr std::string_view kUnanswered = "unanswered";
inline constexpr std::string_view kLastSeen = "last_seen";
inline constexpr std::string_view kCommands = "commands";
inline constexpr std::string_view kApis = "apis";

// The local day of a Unix time, "YYYY-MM-DD".
std::string DayOf(int64_t unixSeconds);
// When a day's keys lapse: kKeptDays after the day ended (Unix seconds).
int64_t ExpiryOfDay(int64_t unixSeconds);
// The kKeptDays days up to and including today, oldest first.
std::vector<std::string> KeptDays(int64_t nowSeconds);

std::string DayKey(std::string_view day, std::string_view part);
// What every key starts with (the tests clear them by it).
std::string KeyPrefix();

}  // namespace insights
