#include "platform/x11/fltk_gui_thread_wake.h"

#include <FL/Fl.H>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/core/errors.h"
#include "platform/x11/fltk_form.h"
#include "platform/os/error_text.h"
#include "platform/ui/application.h"

namespace pellux {

TGuiThreadWake::TGuiThreadWake() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  CheckSystemCall(fd_ >= 0);
  Fl::add_fd(fd_, FL_READ, readable, this);
}

TGuiThreadWake::~TGuiThreadWake() {
  Fl::remove_fd(fd_);
  close(fd_);
}

void TGuiThreadWake::Wake() const {
  const uint64_t one = 1;
  // Only a full count (2^64 - 2 wakes unread) refuses the write, and the
  // loop is woken already then.
  [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

void TGuiThreadWake::readable(int fd, void*) {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);
  ServiceGuiRequests();
  // A frame a step drew goes to the window now, not at the toolkit's next
  // drawing pass (which would send more requests for it on the loop's
  // connection).
  ShowCanvasChangesNow();
}

}  // namespace pellux
