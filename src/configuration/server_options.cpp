#include "configuration/server_options.hpp"

#include <memory>
#include <stdexcept>

namespace configuration {

zv::http::ServerOptions ServerOptionsOf(const Deployment& env) {
    zv::http::ServerOptions options;
    for (const auto& s : Settings())
        if (s.serve) s.serve(env, options);
    // The setting's form already parsed it at start; a failure here is a broken list.
    auto trusted = zv::net::AddressRanges::Parse(env.TrustedProxies);
    if (!trusted) throw std::runtime_error("ZV_TRUSTED_PROXIES: " + trusted.error().what());
    options.trustedProxies =
        std::make_shared<const zv::net::AddressRanges>(std::move(trusted).value());
    return options;
}

}  // namespace configuration
