#pragma once
#include <cstdint>
#include <string>

#include "platform/http/binding.hpp"

namespace insightsRequest {

// What one chat message led to: "command" or "api" with its id, or "nothing" with the text.
struct RecordMessage {
    std::string Outcome;
    int64_t Id = 0;
    std::string Text;

    static const zv::http::Schema<RecordMessage>& Schema();
};

}  // namespace insightsRequest
