// Sleeps and timed waits of the kernel are exact to well under a
// millisecond, but a thread's waits may end up to its timer slack late
// (50 microseconds by default) so that wake-ups can be merged. A thread that
// times frames takes the slack off while it does (threads it starts
// meanwhile inherit that); the slack is the thread's own, so the outermost
// object of a thread sets it and gives it back. Elsewhere (the page's
// build) there is no slack to take off.
#include "platform/os/timer_resolution.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace pellux {

#ifdef __linux__
namespace {
thread_local int tFineTimers = 0;
thread_local int tSlackBefore = 0;
constexpr unsigned long kFinestSlackNs = 1;  // 0 would mean "the default"
}  // namespace

TFineTimerResolution::TFineTimerResolution() {
  if (tFineTimers++ > 0) return;
  tSlackBefore = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  prctl(PR_SET_TIMERSLACK, kFinestSlackNs, 0, 0, 0);
}

TFineTimerResolution::~TFineTimerResolution() {
  if (--tFineTimers > 0) return;
  if (tSlackBefore > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(tSlackBefore), 0, 0, 0);
}
#else
TFineTimerResolution::TFineTimerResolution() = default;
TFineTimerResolution::~TFineTimerResolution() = default;
#endif

}  // namespace pellux
