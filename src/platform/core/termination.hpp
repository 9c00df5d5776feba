#pragma once
// Interrupt and termination signals end the process at once, without the clean-up of a normal
// stop; only the flushes registered here (output held back for batching) run first. With a drain
// set, the first termination signal starts the drain instead and the process stops the normal
// way; a second one ends it at once.
#include <functional>

namespace zv::core {

// Call first in main, before any thread starts: the signals are taken by one thread of ours.
void HandleTerminationSignals();

// Runs when an interrupt or termination signal arrives, just before the process ends.
void OnTermination(std::function<void()> flush);

// Makes the first termination signal (not an interrupt) call `start` on the signal thread.
void DrainOnTermination(std::function<void()> start);

// True once a drain has started.
bool Draining();

}  // namespace zv::core
