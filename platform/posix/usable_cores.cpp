/*
 * Counts the processors the calling thread may run on: Linux's affinity mask first, otherwise the
 * hardware count, and at least 1.
 */
#include "platform/os/usable_cores.h"

#include <sched.h>

#include <thread>

namespace pellux {

int UsableProcessorCount() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace pellux
