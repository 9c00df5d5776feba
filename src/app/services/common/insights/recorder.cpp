#include "app/services/common/insights/recorder.hpp"

#include "app/services/common/insights/keys.hpp"
#include "platform/redis/script.hpp"

namespace insights {
namespace {

// KEYS: the day's totals, the set the message is listed in, and (for a text) its last seen.
// ARGV: the outcome's field in the totals, the member, the time in ms, the list's bound, the
// keys' expiry. A member already listed is always counted; a new one only while there is room.
const zv::redis::Script kRecord(R"lua(
redis.call('HINCRBY', KEYS[1], 'messages', 1)
redis.call('HINCRBY', KEYS[1], ARGV[1], 1)
redis.call('EXPIREAT', KEYS[1], ARGV[5])
local listed = redis.call('ZSCORE', KEYS[2], ARGV[2])
if not listed and redis.call('ZCARD', KEYS[2]) >= tonumber(ARGV[4]) then
  redis.call('HINCRBY', KEYS[1], 'unlisted', 1)
  return 0
end
redis.call('ZINCRBY', KEYS[2], 1, ARGV[2])
redis.call('EXPIREAT', KEYS[2], ARGV[5])
if KEYS[3] then
  redis.call('ZADD', KEYS[3], 'GT', ARGV[3], ARGV[2])
  redis.call('EXPIREAT', KEYS[3], ARGV[5])
end
return 1
)lua");

}  // namespace

zv::Result<bool> Record(const Message& message, zv::redis::Client& redis) {
    const int64_t seconds = message.atMs / 1000;
    const std::string day = DayOf(seconds);
    std::vector<std::string> keys{DayKey(day, kTotals)};
    std::string field, member;
    switch (message.outcome) {
        case Outcome::Command:
            field = "command";
            keys.push_back(DayKey(day, kCommands));
            member = std::to_string(message.id);
            break;
        case Outcome::Api:
            field = "api";
            keys.push_back(DayKey(day, kApis));
            member = std::to_string(message.id);
            break;
        case Outcome::Nothing:
            field = "nothing";
            keys.push_back(DayKey(day, kUnanswered));
            keys.push_back(DayKey(day, kLastSeen));
            member = message.text;
            break;
    }
    auto ran = redis.Eval(kRecord, keys,
                          {field, member, std::to_string(message.atMs),
                           std::to_string(kListedPerDay), std::to_string(ExpiryOfDay(seconds))});
    if (!ran) return ran.error();
    return ran.value().integer == 1;
}

}  // namespace insights
