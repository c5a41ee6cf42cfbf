// The console's requests to end (Ctrl+C, Ctrl+Break, the console closing),
// for a program started from a console; a GUI program's window gets the
// system's close requests as WM_CLOSE, which closes it normally anyway. The
// system calls the handler in a thread of its own: that is the watcher.
#include "platform/os/termination_signals.h"

#include "platform/win32/windows_api.h"

#include <atomic>
#include <mutex>

namespace pellux {

namespace {
struct ConsoleWatch {
  std::function<void()> onRequest;
  std::atomic<bool> seen[3] = {false, false, false};  // Ctrl+C, Ctrl+Break, close
};

std::mutex watcherLock;
ConsoleWatch* current = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
  int kind = event == CTRL_C_EVENT ? 0 : event == CTRL_BREAK_EVENT ? 1 : event == CTRL_CLOSE_EVENT ? 2 : -1;
  std::lock_guard guard(watcherLock);
  if (!current || kind < 0) return FALSE;
  // A second request of the same kind takes the system's default: the end.
  if (current->seen[kind].exchange(true)) return FALSE;
  current->onRequest();
  return TRUE;
}
}  // namespace

struct TTerminationSignals::Watcher {
  ConsoleWatch watch;
};

TTerminationSignals::TTerminationSignals(std::function<void()> onRequest)
    : watcher_(std::make_unique<Watcher>()) {
  watcher_->watch.onRequest = std::move(onRequest);
  std::lock_guard guard(watcherLock);
  current = &watcher_->watch;
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

TTerminationSignals::~TTerminationSignals() {
  ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  std::lock_guard guard(watcherLock);
  current = nullptr;
}

}  // namespace pellux
