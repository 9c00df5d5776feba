#pragma once
// One chat message's outcome, added to its day's figures in one script run, so that two
// instances counting at once never lose a count.
#include <cstdint>
#include <string>

#include "platform/core/result.hpp"
#include "platform/redis/client.hpp"

namespace insights {

enum class Outcome { Command, Api, Nothing };

struct Message {
    Outcome outcome = Outcome::Nothing;
    int64_t id = 0;    // the command's or the API's
    std::string text;  // matched nothing: the text as kept (KeptText)
    int64_t atMs = 0;  // Unix time
};

// True when the message's text or id is listed; false when its day lists kListedPerDay others
// already (the message is counted all the same).
zv::Result<bool> Record(const Message& message, zv::redis::Client& redis);

}  // namespace insights
