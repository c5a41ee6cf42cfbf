#pragma once
// Processors this process may run on: what a pool of worker threads can use
// at once (fewer than the machine has when the process is pinned to some).

namespace pellux {

// At least 1.
int UsableProcessorCount();

}  // namespace pellux
