#pragma once
// The resolution of the system's timers, which sleeps and timed waits are
// rounded to.
namespace pellux {

// While at least one of these lives, the system keeps its timers at 1 ms
// (an animation's 12 ms steps are not rounded up to a coarse tick); systems
// whose timers are that fine anyway let the waits of the thread that made
// it end on time, without the lateness they allow for merging wake-ups.
class TFineTimerResolution {
public:
  TFineTimerResolution();
  ~TFineTimerResolution();
  TFineTimerResolution(const TFineTimerResolution&) = delete;
  TFineTimerResolution& operator=(const TFineTimerResolution&) = delete;
};

}  // namespace pellux
