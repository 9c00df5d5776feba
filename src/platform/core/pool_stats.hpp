#pragma once
// What a connection pool tells about itself.
#include <cstdint>

namespace zv::core {

struct PoolStats {
    int64_t open = 0;  // idle and in use
    int64_t idle = 0;
    uint64_t waits = 0;         // leases that had to wait for a connection
    uint64_t waitTimeouts = 0;  // waits that ended without one
    uint64_t errors = 0;        // connections that could not be opened
};

}  // namespace zv::core
