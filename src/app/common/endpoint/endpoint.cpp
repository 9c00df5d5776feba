#include "app/common/endpoint/endpoint.hpp"

namespace endpoint::detail {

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

}  // namespace endpoint::detail
