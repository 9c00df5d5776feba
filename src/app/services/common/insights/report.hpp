#pragma once
// The last kKeptDays days of what users asked, read back from Redis for the back office.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/json/fields.hpp"
#include "platform/redis/client.hpp"

namespace insights {

// A command or custom API the figures name by id.
struct Named {
    int64_t Id = 0;
    std::string Command;
};

struct DayFigures {
    std::string Day;  // "YYYY-MM-DD", local
    int64_t Messages = 0;
    int64_t Commands = 0;
    int64_t Apis = 0;
    int64_t Unanswered = 0;
};

struct UnansweredText {
    std::string Text;
    int64_t Count = 0;
    int64_t LastSeen = 0;  // Unix ms
};

struct Use {
    int64_t Id = 0;
    std::string Command;  // empty when it no longer exists
    bool Exists = false;
    int64_t Count = 0;
};

struct InsightsReport {
    bool Enabled = false;
    int64_t KeptDays = 0;
    int64_t TextCharacters = 0;
    std::vector<DayFigures> Days;            // every kept day, oldest first
    std::vector<UnansweredText> Unanswered;  // by count, then last seen, newest first
    std::vector<Use> Commands;               // most used first
    std::vector<Use> Apis;                   // most used first
};

inline constexpr size_t kUnansweredShown = 500;

// Reads every kept day in one pipelined round trip and adds the days up.
zv::Result<InsightsReport> Report(const std::vector<Named>& commands,
                                  const std::vector<Named>& apis, int64_t nowMs,
                                  zv::redis::Client& redis);

const zv::json::Fields<DayFigures>& JsonOf(const DayFigures&);
const zv::json::Fields<UnansweredText>& JsonOf(const UnansweredText&);
const zv::json::Fields<Use>& JsonOf(const Use&);
const zv::json::Fields<InsightsReport>& JsonOf(const InsightsReport&);

}  // namespace insights
