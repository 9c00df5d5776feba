/*
 * Fills a Registry with counters, a gauge, a histogram and a callback source, then compares its
 * whole text output. Families appear in the order they were registered, each under its HELP and
 * TYPE lines.
 */
#include <gtest/gtest.h>

#include "platform/metrics/metrics.hpp"

namespace zv::metrics {
namespace {

TEST(MetricsExposition, WritesEachKindInTheTextFormat) {
    Registry r;
    auto& requests = r.Counters("t_requests_total", "Requests.", {"route", "status"});
    requests.With({"/a", "2xx"}).Add(3);
    // The label value holds a quote, a backslash and a newline, which would break the line format
    // unless escaped.
    requests.With({"/b \"q\"\\\n", "5xx"}).Add();
    r.Gauges("t_in_flight", "In flight.").With({}).Add(2);
    // Passed by address, so it is static and outlives the registry.
    static const std::vector<double> bounds{0.1, 1};
    auto& h = r.Histograms("t_seconds", "Durations.", {"route"}, &bounds).With({"/a"});
    // Buckets are cumulative and include their upper bound: 0.05 and 0.1 give 2, 0.5 makes 3, and
    // 3.0 counts only under +Inf, making 4.
    for (double v : {0.05, 0.1, 0.5, 3.0}) h.Observe(v);
    r.Collect("t_pool_idle", "Idle.", "gauge", {"pool"}, [] {
        return std::vector<Sample>{{{"redis"}, 4}};
    });

    EXPECT_EQ(r.Exposition(),
              "# HELP t_requests_total Requests.\n"
              "# TYPE t_requests_total counter\n"
              "t_requests_total{route=\"/a\",status=\"2xx\"} 3\n"
              "t_requests_total{route=\"/b \\\"q\\\"\\\\\\n\",status=\"5xx\"} 1\n"
              "# HELP t_in_flight In flight.\n"
              "# TYPE t_in_flight gauge\n"
              "t_in_flight 2\n"
              "# HELP t_seconds Durations.\n"
              "# TYPE t_seconds histogram\n"
              "t_seconds_bucket{route=\"/a\",le=\"0.1\"} 2\n"
              "t_seconds_bucket{route=\"/a\",le=\"1\"} 3\n"
              "t_seconds_bucket{route=\"/a\",le=\"+Inf\"} 4\n"
              "t_seconds_sum{route=\"/a\"} 3.65\n"
              "t_seconds_count{route=\"/a\"} 4\n"
              "# HELP t_pool_idle Idle.\n"
              "# TYPE t_pool_idle gauge\n"
              "t_pool_idle{pool=\"redis\"} 4\n");
}

}  // namespace
}  // namespace zv::metrics
