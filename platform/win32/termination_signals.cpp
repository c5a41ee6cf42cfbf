// The console's control events (Ctrl+C, Ctrl+Break, closing the console, log
// off, shutdown): the system runs the handler in a thread of its own, which
// serves as the watcher. A GUI program gets its window's close and the
// session's end through its window instead.
#include "platform/win32/windows_api.h"

#include <atomic>

#include "platform/os/termination_signals.h"

namespace pellux {

namespace {
struct EventTarget {
  std::function<void()> onRequest;
  std::atomic<unsigned> seen{0};  // one bit per kind of event
};

std::atomic<EventTarget*> activeWatcher{nullptr};

BOOL WINAPI OnControlEvent(DWORD kind) {
  EventTarget* watcher = activeWatcher.load();
  if (!watcher || kind >= 32) return FALSE;
  const unsigned bit = 1u << kind;
  // A second event of the same kind gets the system's default: the end.
  if (watcher->seen.fetch_or(bit) & bit) return FALSE;
  try {
    if (watcher->onRequest) watcher->onRequest();
  } catch (...) {
    // Nothing to tell from here; a second event still ends the program.
  }
  return TRUE;
}
}  // namespace

struct TTerminationSignals::Watcher {
  EventTarget target;
};

TTerminationSignals::TTerminationSignals(std::function<void()> onRequest) {
  auto watcher = std::make_unique<Watcher>();
  watcher->target.onRequest = std::move(onRequest);
  activeWatcher.store(&watcher->target);
  if (!::SetConsoleCtrlHandler(OnControlEvent, TRUE)) {
    activeWatcher.store(nullptr);
    return;
  }
  watcher_ = std::move(watcher);
}

TTerminationSignals::~TTerminationSignals() {
  if (!watcher_) return;
  ::SetConsoleCtrlHandler(OnControlEvent, FALSE);
  activeWatcher.store(nullptr);
}

}  // namespace pellux
