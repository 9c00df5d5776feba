/*
 * Times each request around the rest of its handler chain and records the outcome in the
 * process-wide default metrics registry. The metric references are bound once, during static
 * initialization, and each request shares them. The handler raises the gauge and notes the start,
 * runs the chain, then hands Then a callback that lowers the gauge again and adds one count and
 * one duration.
 */
#include "app/middleware/requestMetrics/request_metrics.hpp"

#include <array>
#include <chrono>
#include <string_view>

#include "platform/metrics/metrics.hpp"

namespace requestMetrics {
namespace {

zv::metrics::CounterFamily& requests = zv::metrics::Default().Counters(
    "zv_http_requests_total", "Requests answered, by route pattern, method and status class.",
    {"route", "method", "status"});
zv::metrics::HistogramFamily& latency = zv::metrics::Default().Histograms(
    "zv_http_request_duration_seconds", "Time to answer, by route pattern and method.",
    {"route", "method"});
zv::metrics::Gauge& inFlight = zv::metrics::Default()
                                   .Gauges("zv_http_requests_in_flight", "Requests being answered.")
                                   .With({});

// Labels stay few whatever clients send.
std::string MethodLabel(const std::string& method) {
    constexpr std::array<std::string_view, 7> known = {"GET",   "POST", "PUT",    "DELETE",
                                                       "PATCH", "HEAD", "OPTIONS"};
    // The match is exact and case-sensitive: "GET" keeps its own label, while "get" or an invented
    // method becomes "other".
    for (auto m : known) {
        if (method == m) return method;
    }
    return "other";
}

}  // namespace

zv::http::Handler RequestMetrics() {
    return [](zv::http::Context& c) {
        inFlight.Add(1);
        // A steady clock, so setting the system time during a request cannot distort its duration.
        const auto start = std::chrono::steady_clock::now();
        c.Next();
        c.Then([start](zv::http::Context& c) {
            inFlight.Add(-1);
            // Requests without a route pattern share one label value, so arbitrary paths add no
            // new series.
            const std::string route = c.Route().empty() ? "unmatched" : c.Route();
            const std::string method = MethodLabel(c.Method());
            // Integer division keeps only the class: 404 / 100 is 4, giving "4xx".
            const std::string status = std::to_string(c.Res().status / 100) + "xx";
            requests.With({route, method, status}).Add();
            latency.With({route, method})
                .Observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                             .count());
        });
    };
}

}  // namespace requestMetrics
