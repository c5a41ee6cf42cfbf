#pragma once
// The resolution of the system's timers, which sleeps and timed waits are
// rounded to.
namespace pellux {

// While at least one of these lives, the system keeps its timers at 1 ms
// (an animation's 12 ms steps are not rounded up to a coarse tick); systems
// whose timers are that fine anyway change nothing.
class TFineTimerResolution {
public:
  TFineTimerResolution();
  ~TFineTimerResolution();
  TFineTimerResolution(const TFineTimerResolution&) = delete;
  TFineTimerResolution& operator=(const TFineTimerResolution&) = delete;
};

}  // namespace pellux
