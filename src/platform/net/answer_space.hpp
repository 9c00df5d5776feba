#pragma once
// Room in memory for the bodies of remote answers held at once. Fifty remotes answering 8 MB
// together would otherwise be 400 MB before any of them is read; a call whose answer finds no
// room waits, reading nothing more from its socket (the remote's own sending waits with it),
// until earlier answers are dropped.
#include <cstdint>
#include <memory>

namespace zv::net {

// 0: no bound.
void SetAnswerSpace(uint64_t bytes);

// A hold on bytes of room, given back when the last copy goes; empty when there is no room.
// One answer is always admitted, whatever its size, so a bound below the largest answer slows
// calls but never stops them.
std::shared_ptr<const void> TakeAnswerSpace(uint64_t bytes);

}  // namespace zv::net
