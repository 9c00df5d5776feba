#pragma once
// Cron schedules with a seconds field: "sec min hour dom month [dow]" and the descriptors
// @yearly, @annually, @monthly, @weekly, @daily, @midnight, @hourly and "@every <duration>".
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/result.hpp"

namespace zv::cron {

using TimePoint = std::chrono::system_clock::time_point;

class Schedule {
public:
    virtual ~Schedule() = default;
    // The first activation strictly after t (local time); time_point::max() when none.
    virtual TimePoint Next(TimePoint t) const = 0;
};

Result<std::shared_ptr<const Schedule>> Parse(const std::string& spec);

}  // namespace zv::cron
