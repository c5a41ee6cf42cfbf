/*
 * Counts the processors this process may run on, falling back to the standard library's count and
 * then to 1.
 */
#include "platform/os/usable_cores.h"

#include <bit>
#include <cstdint>
#include <thread>

#include "platform/win32/windows_api.h"

namespace pellux {

int UsableProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  // Each set bit is one processor: mask 0x0B gives 3.
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
    return std::popcount(static_cast<uint64_t>(process));
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace pellux
