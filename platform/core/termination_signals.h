#pragma once
// Ending on SIGTERM, SIGINT and SIGHUP through the program's normal close.
// The signal handler only writes a byte to a pipe (the one thing it may
// safely do); a watcher thread reads it and calls `onSignal`, which asks
// the GUI thread to close, so the usual clean-up runs and the exit status
// is the normal one. A second signal of the same kind ends the program at
// once, the system's default. While an object lives it owns the three
// dispositions; its destruction restores the defaults. When no pipe or
// watcher can be made, the signals keep their default action.
#include <functional>
#include <thread>

class TTerminationSignals {
public:
  // `onSignal` runs in the watcher thread, once per signal received.
  explicit TTerminationSignals(std::function<void()> onSignal);
  ~TTerminationSignals();
  TTerminationSignals(const TTerminationSignals&) = delete;
  TTerminationSignals& operator=(const TTerminationSignals&) = delete;

private:
  void Watch();
  std::function<void()> onSignal_;
  int readEnd_ = -1;
  int writeEnd_ = -1;
  std::thread watcher_;
};
