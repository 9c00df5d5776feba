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

// A client on this host. A request that names another client in X-Forwarded-For came through a
// proxy, and one that is not trusted (a local proxy left out of the trusted list) would
// otherwise lend every stranger behind it this host's address.
bool FromThisHost(const zv::http::Context& c) {
    return ThisHost().Contains(c.ClientIP()) && c.GetHeader("X-Forwarded-For").empty() &&
           c.GetHeader("Forwarded").empty();
}

}  // namespace

zv::http::Handler SetupAccess() {
    return [](zv::http::Context& c) {
        if (common::installService::Installed() || FromThisHost(c) ||
            common::installService::IsSetupToken(c.GetHeader("X-Setup-Token"))) {
            return c.Next();
        }
        response::Fail(c, global::Errors.TokenError.ErrorCode, kNeedSetupToken);
        c.Abort();
    };
}

}  // namespace setupAccess
