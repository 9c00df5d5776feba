#pragma once
// Who may take the installation wizard's steps.
#include "platform/http/context.hpp"
#include "platform/http/route_doc.hpp"

namespace setupAccess {

// The answer to a step refused for want of the setup token (envelope code 40100).
inline constexpr const char* kNeedSetupToken =
    "从其他主机安装需要安装令牌，请填写服务器上 storage/app/private/setup-token 文件中的令牌";

// Until the deployment is installed, a step is taken from a client on this host (the address
// the trusted proxies give), or from anywhere with the setup token in X-Setup-Token; once
// installed, from anyone, as before.
zv::http::Gate SetupAccess();

}  // namespace setupAccess
