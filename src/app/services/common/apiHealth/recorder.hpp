#pragma once
// Calls are recorded off the chat's path: Record only queues; a writer thread sends the queue to
// Redis about once a second, summed per bucket, in one pipelined round trip.
#include "app/services/common/apiHealth/figures.hpp"

namespace apiHealth {

// Never waits on Redis. While Redis is away the queue is bounded: calls beyond it are not
// counted.
void Record(Call call);

}  // namespace apiHealth
