#include "app/middleware/setupAccess/setup_access.hpp"

#include "app/common/response/envelope_shape.hpp"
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

// No proof from this host or once installed; the setup token from anywhere else.
void DescribeAccess(zv::http::Operation& op) {
    op.security.push_back({});
    op.security.push_back({{.name = "setupToken",
                            .type = "apiKey",
                            .in = "header",
                            .parameter = "X-Setup-Token",
                            .description = "Until the deployment is installed, a client on "
                                           "another host sends the token of the server's "
                                           "storage/app/private/setup-token file."}});
    op.answers.push_back(response::FailureAnswer(
        "SetupTokenFailure", global::Errors.TokenError.ErrorCode,
        "Not installed yet, and the client is on another host without the setup token."));
}

}  // namespace

zv::http::Gate SetupAccess() {
    return {[](zv::http::Context& c) {
                if (common::installService::Installed() || FromThisHost(c) ||
                    common::installService::IsSetupToken(c.GetHeader("X-Setup-Token"))) {
                    return c.Next();
                }
                response::Fail(c, global::Errors.TokenError.ErrorCode, kNeedSetupToken);
                c.Abort();
            },
            DescribeAccess};
}

}  // namespace setupAccess
