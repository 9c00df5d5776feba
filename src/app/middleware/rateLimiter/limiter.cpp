/*
 * Turns a rate text into a gate that counts requests per client address and answers 429 over the
 * limit. Check parses the text and creates the Redis store once, when the gate is built; the
 * handler it returns calls Take for each request and reports the result in headers. A store that
 * could not be created, or a count that fails, makes the request throw instead of passing
 * uncounted.
 */
#include "app/middleware/rateLimiter/limiter.hpp"
#include "platform/metrics/metrics.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "app/middleware/rateLimiter/rate.hpp"
#include "app/middleware/rateLimiter/store.hpp"
#include "global/application.hpp"

namespace rateLimiter {
namespace {
zv::metrics::Counter& rateLimited =
    zv::metrics::Default()
        .Counters("zv_http_rate_limited_total", "Requests refused by the rate limiter (429).")
        .With({});

zv::http::Describer DescribeRefusal(const std::string& rateText) {
    return [rateText](zv::http::Operation& op) {
        op.answers.push_back({"429", "text/plain",
                              zv::json::Shape::Of(zv::json::Shape::Kind::String),
                              "Over the rate of requests per client address (" + rateText +
                                  "); the X-RateLimit-Limit, -Remaining and -Reset headers tell "
                                  "where a client stands."});
    };
}

zv::http::Handler Check(const std::string& rateText) {
    auto rate = NewRateFromFormatted(rateText);
    if (!rate) {
        global::Log().Error("创建rate限流器失败" + rate.error().what());
        std::fprintf(stderr, "%s\n", rate.error().what().c_str());
        std::exit(1);
    }
    auto& app = global::App();
    // The store keeps the client loaded here, so RateLimiterRedis must be set before the gate is
    // built.
    auto store = Store::Create(app.RateLimiterRedis.load(),
                               app.Config.App.RedisKeyPrefix + "_limiter_api_", rate.value());
    if (!store) {
        std::string reason = store.error().what();
        global::Log().Error("创建限流器store失败" + reason);
        // Building the gate still succeeds; the failure shows in each request that reaches it.
        return [reason](zv::http::Context&) {
            throw std::runtime_error("rate limiter store unavailable: " + reason);
        };
    }
    return [store = store.value()](zv::http::Context& c) {
        auto state = store->Take(c.ClientIP());
        if (!state) throw std::runtime_error(state.error().what());
        const auto& s = state.value();
        // Set before the decision, so allowed and refused answers both carry the headers.
        c.Header("X-RateLimit-Limit", std::to_string(s.limit));
        c.Header("X-RateLimit-Remaining", std::to_string(s.remaining));
        c.Header("X-RateLimit-Reset", std::to_string(s.resetUnixSeconds));
        // With a limit of 600, the 600th request passes with 0 remaining and the 601st is refused.
        if (s.reached) {
            rateLimited.Add();
            c.String(429, "Limit exceeded");
            c.Abort();
            return;
        }
        c.Next();
    };
}

}  // namespace

zv::http::Gate Limiter(const std::string& rateText) {
    return {Check(rateText), DescribeRefusal(rateText)};
}

}  // namespace rateLimiter
