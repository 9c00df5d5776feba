#pragma once
// The distributed lock on the main Redis client: taken with set-if-absent and an expiry,
// released only by its owner (compare-and-delete in one script).
#include <cstdint>
#include <string>

namespace global {

struct lock {
    std::string name;     // the Redis key, used as it is (no prefix)
    std::string owner;    // identifies the holder
    int64_t seconds = 0;  // life of the lock; 0: no expiry

    // True when taken; false when someone holds it or Redis fails.
    bool Get() const;
    // True when this owner's lock was deleted; false when it is not held by this owner, or when
    // the script cannot run (Redis unreachable), in which case the lock lapses by its expiry.
    bool Release() const;
};

// The compare-and-delete script (exposed for tests).
const std::string& ReleaseLockScript();

}  // namespace global
