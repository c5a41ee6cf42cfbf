#pragma once
// The painter's time in a page: virtual time, moved by the painter's own
// waits as on the offline player's clock, so the page shows the frames and
// waits `pellux-pack render` gives. Each wait also hands the page back to
// the browser until the real time reaches the wait's end, so the frames
// appear when their virtual times come round.
#include <cstdint>

#include "platform/threads/clock.h"

namespace pellux {

class TPageClock : public TClock {
public:
  // `realMs` reads the page's real clock; `sleepMs` gives the browser the
  // page for that long and comes back. Waits end `leadMs` before their
  // real time, so that what follows them is ready when that time comes.
  TPageClock(double (*realMs)(), void (*sleepMs)(double), double leadMs);

  int64_t NowMs() override { return now_; }
  void Sleep(int64_t ms) override;
  TWaitResult WaitForEvent(TAutoResetEvent* event, int64_t ms) override;
  // The real time at which the present virtual time is due.
  double DueRealMs() const { return origin_ + double(now_); }

private:
  void advance(int64_t ms);

  double (*realMs_)();
  void (*sleepMs_)(double);
  double leadMs_;
  int64_t now_ = 0;
  double origin_;  // the real time at virtual time 0
};

}  // namespace pellux
