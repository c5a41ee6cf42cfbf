// The multimedia timer's period: the system counts the requests, so every
// object asks and gives back once.
#include "platform/os/timer_resolution.h"

#include "platform/win32/windows_api.h"
#include <mmsystem.h>

namespace pellux {

TFineTimerResolution::TFineTimerResolution() { ::timeBeginPeriod(1); }
TFineTimerResolution::~TFineTimerResolution() { ::timeEndPeriod(1); }

}  // namespace pellux
