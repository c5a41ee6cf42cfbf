// Sleeps and timed waits of the kernel are already exact to well under a
// millisecond: nothing to raise.
#include "platform/os/timer_resolution.h"

namespace pellux {

TFineTimerResolution::TFineTimerResolution() = default;
TFineTimerResolution::~TFineTimerResolution() = default;

}  // namespace pellux
