#pragma once
// What users asked over the kept days, for the back office.
#include "app/services/common/insights/report.hpp"
#include "platform/core/result.hpp"

namespace admin::insightsService {

class InsightsService {
  public:
    // The figures kept, with the commands and APIs named as they are now; also while the
    // setting is off (what was kept stays until it expires).
    zv::Result<insights::InsightsReport> GetInsights() const;
};

inline const InsightsService Service;

}  // namespace admin::insightsService
