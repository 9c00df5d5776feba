#include "app/common/endpoint/endpoint.hpp"

#include "platform/core/cpu_pool.hpp"

namespace endpoint {

void Unfinished(zv::http::Context& c, const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const zv::core::CpuPoolFull&) {
        // As for a full worker queue: a moment later there is room again.
        c.Header("Retry-After", "1");
        c.String(503, "503 Service Unavailable");
    }
}

namespace detail {

void Answer(zv::http::Context& c, int code, std::string_view msg, const zv::json::Raw& data) {
    response::SuccessExpand(c, code, msg, data);
}

void Failed(zv::http::Context& c, const zv::Error& e) {
    response::Fail(c, global::Errors.BusinessError.ErrorCode, e.what());
}

void Refused(zv::http::Context& c, const response::Refusal& r) {
    c.String(r.status, r.text);
}

zv::http::RouteOptions Options(const Traits& traits) {
    return {.nonBlocking = traits.nonBlocking,
            .callsOut = traits.callsOut,
            .maxBodyBytes = traits.maxBodyBytes,
            .bodyToFile = traits.bodyToFile};
}

}  // namespace detail
}  // namespace endpoint
