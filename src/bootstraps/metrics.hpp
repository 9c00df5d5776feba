#pragma once
// The metrics listener and the figures sampled when it is scraped (the server's own refusals,
// the MariaDB and Redis pools, the process). Off unless ZV_METRICS_LISTEN is set.
#include <memory>

#include "platform/core/result.hpp"
#include "platform/http/server.hpp"
#include "platform/metrics/listener.hpp"

namespace bootstraps {

// nullptr when off; the error when the listener cannot be opened.
zv::Result<std::unique_ptr<zv::metrics::Listener>> StartMetrics(
    std::shared_ptr<const zv::http::FrameRefusals> refusals);

}  // namespace bootstraps
