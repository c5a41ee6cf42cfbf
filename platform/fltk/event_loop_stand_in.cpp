#include "platform/fltk/event_loop_stand_in.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include "platform/fltk/fltk_widgets.h"
#include "platform/threads/gui_queue.h"

namespace pellux {

namespace {

bool enter(const std::atomic<bool>& waiting) {
  if (!waiting.load()) return false;
  Fl::lock();
  // The loop may have woken and left its wait while this thread waited for
  // the lock.
  if (waiting.load()) return true;
  Fl::unlock();
  return false;
}

void leave() {
  // The frame goes straight to the window; the toolkit's drawing pass is
  // left with nothing to do unless something else changed.
  ShowCanvasChangesNow();
  Fl::flush();
  XFlush(fl_display);
  // Events read while the step waited for a reply sit in the client
  // library's queue, where the sleeping loop would not see them.
  if (XQLength(fl_display) > 0) Fl::awake();
  Fl::unlock();
}

}  // namespace

EventLoopStandIn::EventLoopStandIn() {
  GuiThreadQueue::SetStandIn({
      [waiting = waiting_] { return enter(*waiting); },
      [] { leave(); },
      // WaitUntil in the GUI thread: a worker blocked on the lock may be
      // the very one waited for.
      [] { Fl::unlock(); },
      [] { Fl::lock(); },
  });
}

EventLoopStandIn::~EventLoopStandIn() { GuiThreadQueue::SetStandIn({}); }

}  // namespace pellux
