#pragma once

namespace bootstraps {

// Registers the disk drivers from the built-in storage settings; their failures are ignored
// (a disk that cannot start is simply absent).
void InitializeStorage();

}  // namespace bootstraps
