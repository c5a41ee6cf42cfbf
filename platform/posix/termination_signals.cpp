// A self-pipe: the handler writes one byte, the watcher thread reads it.
#include "platform/os/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace pellux {

namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr char kSignalled = 's';
constexpr char kQuit = 'q';

// The handler's only state: where it writes.
std::atomic<int> signalPipe{-1};

extern "C" void onTerminationSignal(int) {
  const int saved = errno;
  const int fd = signalPipe.load();
  if (fd >= 0) {
    // Non-blocking: with the pipe full, a wake-up is already pending.
    [[maybe_unused]] ssize_t written = write(fd, &kSignalled, 1);
  }
  errno = saved;
}

void setDispositions(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  for (int sig : kSignals) sigaction(sig, &action, nullptr);
}
}  // namespace

struct TTerminationSignals::Watcher {
  int readEnd = -1;
  int writeEnd = -1;
  std::thread thread;

  void Run(const std::function<void()>& onRequest) const {
    for (;;) {
      char byte = 0;
      ssize_t got = read(readEnd, &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1 || byte == kQuit) return;
      try {
        if (onRequest) onRequest();
      } catch (...) {
        // Nothing to tell from here; a second signal still ends the program.
      }
    }
  }
};

TTerminationSignals::TTerminationSignals(std::function<void()> onRequest) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  auto watcher = std::make_unique<Watcher>();
  watcher->readEnd = fds[0];
  watcher->writeEnd = fds[1];
  fcntl(watcher->writeEnd, F_SETFL, fcntl(watcher->writeEnd, F_GETFL) | O_NONBLOCK);
  try {
    watcher->thread = std::thread([w = watcher.get(), onRequest = std::move(onRequest)] { w->Run(onRequest); });
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  watcher_ = std::move(watcher);
  signalPipe.store(watcher_->writeEnd);
  setDispositions(onTerminationSignal, SA_RESTART | SA_RESETHAND);
}

TTerminationSignals::~TTerminationSignals() {
  if (!watcher_) return;
  setDispositions(SIG_DFL, 0);
  signalPipe.store(-1);
  // The watcher ends at the quit byte; if even that cannot be written, at
  // the end of file that closing the write end gives.
  int& writeEnd = watcher_->writeEnd;
  fcntl(writeEnd, F_SETFL, fcntl(writeEnd, F_GETFL) & ~O_NONBLOCK);
  ssize_t written;
  do {
    written = write(writeEnd, &kQuit, 1);
  } while (written < 0 && errno == EINTR);
  if (written != 1) {
    close(writeEnd);
    writeEnd = -1;
  }
  watcher_->thread.join();
  if (writeEnd >= 0) close(writeEnd);
  close(watcher_->readEnd);
}

}  // namespace pellux
