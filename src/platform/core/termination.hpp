#pragma once
// Interrupt and termination signals end the process at once, without the clean-up of a normal
// stop; only the flushes registered here (output held back for batching) run first.
#include <functional>

namespace zv::core {

// Call first in main, before any thread starts: the signals are taken by one thread of ours.
void HandleTerminationSignals();

// Runs when an interrupt or termination signal arrives, just before the process ends.
void OnTermination(std::function<void()> flush);

}  // namespace zv::core
