#pragma once
// What the chat tells of each message, when the operator has chosen to keep it (ZV_INSIGHTS).
#include "app/common/request/insightsRequest/insights_request.hpp"
#include "platform/core/result.hpp"
#include "platform/json/fields.hpp"

namespace user::insightsService {

struct InsightsState {
    bool Enabled = false;
};
const zv::json::Fields<InsightsState>& JsonOf(const InsightsState&);

struct RecordAnswer {
    bool Recorded = false;  // false when the setting is off
};
const zv::json::Fields<RecordAnswer>& JsonOf(const RecordAnswer&);

class InsightsService {
  public:
    // Whether the chat should report at all.
    InsightsState GetInsightsState() const;
    // Adds the message to today's figures; with the setting off, records nothing. Only what
    // the request says is kept: never who sent it.
    zv::Result<RecordAnswer> RecordMessage(const insightsRequest::RecordMessage& req) const;
};

inline const InsightsService Service;

}  // namespace user::insightsService
