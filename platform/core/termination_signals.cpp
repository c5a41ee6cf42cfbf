#include "platform/core/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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
}  // namespace

TTerminationSignals::TTerminationSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
  int fds[2];
  // Without a pipe or a watcher the signals keep their default action.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  readEnd_ = fds[0];
  writeEnd_ = fds[1];
  fcntl(writeEnd_, F_SETFL, fcntl(writeEnd_, F_GETFL) | O_NONBLOCK);
  try {
    watcher_ = std::thread([this] { Watch(); });
  } catch (...) {
    close(readEnd_);
    close(writeEnd_);
    readEnd_ = writeEnd_ = -1;
    return;
  }
  signalPipe.store(writeEnd_);
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int sig : kSignals) sigaction(sig, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals() {
  if (readEnd_ < 0) return;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int sig : kSignals) sigaction(sig, &fallback, nullptr);
  signalPipe.store(-1);
  // The watcher ends at the quit byte; if even that cannot be written, at
  // the end of file that closing the write end gives.
  fcntl(writeEnd_, F_SETFL, fcntl(writeEnd_, F_GETFL) & ~O_NONBLOCK);
  ssize_t written;
  do {
    written = write(writeEnd_, &kQuit, 1);
  } while (written < 0 && errno == EINTR);
  if (written != 1) {
    close(writeEnd_);
    writeEnd_ = -1;
  }
  watcher_.join();
  if (writeEnd_ >= 0) close(writeEnd_);
  close(readEnd_);
}

void TTerminationSignals::Watch() {
  for (;;) {
    char byte = 0;
    ssize_t got = read(readEnd_, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || byte == kQuit) return;
    try {
      if (onSignal_) onSignal_();
    } catch (...) {
      // Nothing to tell from here; a second signal still ends the program.
    }
  }
}
