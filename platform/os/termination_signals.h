#pragma once
// The system's requests to end the program (SIGTERM, SIGINT and SIGHUP on
// POSIX systems), turned into calls of `onRequest` from a watcher thread,
// so that the program can end through its normal close: the caller asks the
// GUI thread to close, the usual clean-up runs and the exit status is the
// normal one. Nothing is done inside the signal handler but waking the
// watcher. A second request of the same kind ends the program at once, the
// system's default. While the object lives it owns those requests; its
// destruction gives them back to the system's defaults. When the watcher
// cannot be set up, the defaults stay.
#include <functional>
#include <memory>

namespace pellux {

class TTerminationSignals {
public:
  // `onRequest` runs in the watcher thread, once per request received.
  explicit TTerminationSignals(std::function<void()> onRequest);
  ~TTerminationSignals();
  TTerminationSignals(const TTerminationSignals&) = delete;
  TTerminationSignals& operator=(const TTerminationSignals&) = delete;

private:
  struct Watcher;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace pellux
