#include "app/middleware/setupAccess/setup_access.hpp"

#include "app/common/response/response.hpp"
#include "app/services/common/installService/install_service.hpp"
#include "app/services/common/installService/setup_token.hpp"
#include "global/errors.hpp"
#include "platform/net/address_ranges.hpp"

namespace setupAccess {
namespace {

const zv::net::AddressRanges& ThisHost() {
    static const zv::net::AddressRanges loopback =
        zv::net::AddressRanges::Parse("127.0.0.0/8 ::1").value();
    return loopback;
}

}  // namespace

zv::http::Handler SetupAccess() {
    return [](zv::http::Context& c) {
        if (common::installService::Installed() || ThisHost().Contains(c.ClientIP()) ||
            common::installService::IsSetupToken(c.GetHeader("X-Setup-Token"))) {
            return c.Next();
        }
        response::Fail(c, global::Errors.TokenError.ErrorCode, kNeedSetupToken);
        c.Abort();
    };
}

}  // namespace setupAccess
