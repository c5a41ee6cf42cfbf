#pragma once
// Every handler the GUI thread runs for the toolkit (a paint, a menu
// command, a key, an activation, a queued step, a timer) goes through these,
// on every backend: an exception escaping the handler is shown in the
// standard exception box and the program goes on, as the class library's
// message dispatch does.
#include <exception>
#include <utility>

#include "platform/ui/application.h"

namespace pellux {

template <class Handler>
void RunGuarded(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    Application().HandleException(std::current_exception());
  }
}

// For handlers that run inside the toolkit's drawing, where no dialog may
// open: the box is shown once the loop serves its requests again.
void ShowExceptionLater(std::exception_ptr error);

}  // namespace pellux
