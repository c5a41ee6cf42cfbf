#pragma once
// While the GUI thread sleeps in the main event loop, a worker's GUI step
// runs in the worker itself, under the toolkit's lock, which the loop lets
// go only while it waits: the step still runs alone, as it would in the
// GUI thread, but neither thread wakes the other for it. The step's drawing
// is put on screen before the lock is let go. Outside the main loop's wait
// (start-up, the end) steps are handed over as usual.
#include <atomic>
#include <memory>

namespace pellux {

class EventLoopStandIn {
public:
  // The toolkit's lock must be held by the GUI thread already.
  EventLoopStandIn();
  ~EventLoopStandIn();
  EventLoopStandIn(const EventLoopStandIn&) = delete;
  EventLoopStandIn& operator=(const EventLoopStandIn&) = delete;

  // Brackets one wait of the main loop.
  class Waiting {
  public:
    explicit Waiting(EventLoopStandIn& standIn) : standIn_(standIn) { standIn_.waiting_->store(true); }
    ~Waiting() { standIn_.waiting_->store(false); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

  private:
    EventLoopStandIn& standIn_;
  };

private:
  // Shared with the hooks, which a worker may still hold as this goes.
  std::shared_ptr<std::atomic<bool>> waiting_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace pellux
